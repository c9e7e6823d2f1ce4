// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "readrequests.h"
#include "workingstate.h"
#include "writerequests.h"

#include "link/requests.h"

#include <memory>

class CSerialLink;

namespace memory {

// The family request's part for the state's SPI or Microwire type: an SPI
// part's address bytes (1 up to 9 bits, the ninth in the instruction; 2 up
// to 16; 3 above) at the 1 MHz clock, a Microwire part's address width and
// organisation.
board::FamilyPart FamilyPartOf(const WorkingState& state);
// Whether the board offers the family request for the state's type.
bool FamilyOffered(const board::Extensions& offered, int type);

// Reads of an SPI or Microwire part: up to maxCount bytes per Q R from the
// byte address the offset gives (the part is one stretch), the bar stepped
// for every multiple of the step the answer passes.
std::unique_ptr<ReadRequests> FamilyReads(CSerialLink& link, board::FamilyPart part, int maxCount, int progressMask);
// Writes of an SPI or Microwire part through Q W: up to chunk bytes that
// never cross a multiple of chunk (an SPI part's page; for Microwire the
// words one request carries). The address bytes are the byte address, high
// byte first. A checksum the board finds wrong is sent once more. An SPI
// part's pages follow each other as page writes do (WritesAhead); a
// Microwire part's words are written while the board takes in nothing, so
// each request waits for its answer.
std::unique_ptr<WriteRequests> FamilyWrites(CSerialLink& link, board::FamilyPart part, int chunk);

} // namespace memory

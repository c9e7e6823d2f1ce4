#include "programmerdlg.h"

// Fill Buffer and Help: being written.
void CProgrammerDlg::OnFillBuffer() {}
void CProgrammerDlg::OnHelp() {}

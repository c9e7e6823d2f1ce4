#include "programmerdlg.h"

// Memory type, Detect and the transfers: being written.
void CProgrammerDlg::OnType() {}
void CProgrammerDlg::OnDetect() {}
void CProgrammerDlg::OnReadMemory() {}
void CProgrammerDlg::OnVerify() {}
void CProgrammerDlg::OnWriteMemory() {}
void CProgrammerDlg::ApplyMemoryType() {}

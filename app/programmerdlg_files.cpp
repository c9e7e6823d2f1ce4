#include "programmerdlg.h"

// Open File and Save File: being written.
void CProgrammerDlg::OnOpenFile() {}
void CProgrammerDlg::OnSaveFile() {}
void CProgrammerDlg::LoadHexFile(QString) {}
void CProgrammerDlg::SaveHexFile(QString) {}

#include "ui/framework/UConvertDlg.h"

TConvertDlg::TConvertDlg(QWidget* parent) : TWizardDlg(parent) { setObjectName("ConvertDlg"); }

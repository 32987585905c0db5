/*
 * Builds the common wizard step form under the object name "SummaryDlg".
 */
#include "ui/framework/USummaryDlg.h"

TSummaryDlg::TSummaryDlg(QWidget* parent) : TWizardDlg(parent) { setObjectName("SummaryDlg"); }

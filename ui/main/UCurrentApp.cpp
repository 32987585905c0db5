/*
 * Returns null also when the running instance is another class.
 */
#include "ui/main/UCurrentApp.h"

#include "app/UDBConvertApp.h"
#include "core/UApp.h"

TDBConvertApp* CurrentAppOrNull() { return TApp::HasInstance() ? dynamic_cast<TDBConvertApp*>(TApp::Instance()) : nullptr; }

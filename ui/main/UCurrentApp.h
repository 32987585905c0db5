// The application object of the window run when there is one (tests and
// formshot run the forms without it).
#pragma once

class TDBConvertApp;

TDBConvertApp* CurrentAppOrNull();

// Start-up registration of the framework's classes that are made by name.
#pragma once

// Makes the framework's packages, views and controllers creatable by their
// qualified names (called once at start-up, in the fixed registration order).
void RegisterUiFrameworkClasses();

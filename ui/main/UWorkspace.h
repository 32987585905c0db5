// The workspace of the main window, bound to its form manager.
#pragma once

class TFormManager;

class TWorkspace {
public:
    explicit TWorkspace(TFormManager* manager) : FFormManager(manager) {}
    TFormManager* FormManager() const { return FFormManager; }

private:
    TFormManager* FFormManager; // not owned
};

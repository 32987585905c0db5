// The base of the main window's form managers.
#pragma once

class TFormManager {
public:
    virtual ~TFormManager() = default;
    virtual void ActivatePage(int index) = 0;
    virtual int GetPageCount() = 0;
    virtual void CloseAll() = 0;
};

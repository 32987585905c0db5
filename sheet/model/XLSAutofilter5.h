// The autofilter of a worksheet and its filter columns for the access layer.
#pragma once

#include "sheet/model/Xc12DataAutofilter5.h"

class TXLSNames;

class TXLSAutofilter : public TXc12AutoFilter {
public:
    // names and owner: not owned.
    TXLSAutofilter(TXLSNames* names, void* owner) : FNames(names), FOwner(owner) {}
    TXLSNames* GetNames() const { return FNames; }
    void* GetOwner() const { return FOwner; }

private:
    TXLSNames* FNames;
    void* FOwner;
};

class TXLSAutofilterColumn : public TXc12FilterColumn {
public:
    // names and owner: not owned.
    TXLSAutofilterColumn(TXLSNames* names, void* owner) : FNames(names), FOwner(owner) {}
    TXLSNames* GetNames() const { return FNames; }
    void* GetOwner() const { return FOwner; }

private:
    TXLSNames* FNames;
    void* FOwner;
};

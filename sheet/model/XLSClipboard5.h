// The clipboard of a workbook for the access layer.
#pragma once

class TXc12Manager;

class TXLSClipboard {
public:
    // model: not owned.
    explicit TXLSClipboard(TXc12Manager* model) : FModel(model) {}
    TXc12Manager* GetModel() const { return FModel; }

private:
    TXc12Manager* FModel;
};

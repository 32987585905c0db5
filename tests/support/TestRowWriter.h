// A scriptable row destination for engine tests. It keeps written rows in an
// open "transaction" that AfterWork commits (and BeforeWork drops, as a
// database would roll back a transaction left open), and rejects values,
// rows or the final commit as scripted.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UDataWriter.h"

class TTestRowWriter : public TDataWriter {
    SL2_CLASS(TTestRowWriter)
    explicit TTestRowWriter(std::vector<std::string> names = {}) : Names(std::move(names)) {}

    const std::vector<std::string>& GetFieldNames() override { return Names; }
    void BeforeWork() override;
    void AfterWork() override;
    void NewRecord() override { Current.clear(); }
    void SetValue(int column, std::string_view value) override;
    void Write() override;
    std::string GetDestDesc() override { return DestDesc; }

    using TRow = std::vector<std::string>;
    // Scripts: return a non-empty text to reject with that message.
    std::function<std::string(int column, std::string_view value)> RejectValue;
    std::function<std::string(const TRow& row)> RejectRow;
    std::string FailAfterWork; // AfterWork raises this text
    std::string FailBeforeWork;

    std::vector<std::string> Names;
    std::string DestDesc;
    std::vector<TRow> Pending;   // written, not yet committed
    std::vector<TRow> Committed; // committed by AfterWork
    int BeforeWorkCount = 0;
    int AfterWorkCount = 0;
    TRow Current;
};

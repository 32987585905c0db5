// Turns a table description into CREATE TABLE and CREATE INDEX statements,
// runs them, and holds the dialect's name rules and type lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/UFieldInfo.h"
#include "engine/URttiUtil.h"

class TTableInfo;
class TSqlExecutor;
class TDBHelper;

class TTableCreator : public TObject {
    SL2_CLASS(TTableCreator)
    TTableCreator();
    ~TTableCreator() override;

    virtual void BeforeExecute() {}
    virtual void AfterExecute() {}
    virtual std::string GetQualifiedTableName() const;
    virtual std::string GetTypeText(const std::string& type) const { return type; }
    // The DEFAULT clause of the current column (FieldInfo).
    virtual std::string GetDefaultClause() const = 0;
    virtual std::string GetIdentityClause() const = 0;
    virtual std::string GetTableSuffix() const { return {}; }
    virtual bool IndexNameIsTableScoped() const { return true; }
    virtual void SetSqlExecutor(TSqlExecutor* executor) { FExecutor = executor; }
    virtual int GetMaxTableNameLength() const { return 255; }
    virtual int GetMaxFieldNameLength() const { return 255; }
    virtual std::string TransformName(const std::string& name) const { return name; }
    // The longest name in bytes of its UTF-8 text that the database takes; 0
    // for no byte limit. Generated constraint and index names are cut to it;
    // a schema, table or field name beyond it fails BuildAll.
    virtual int GetMaxNameBytes() const { return 0; }
    virtual bool SupportsAutoIncrement() const { return false; }
    virtual bool SupportsDefaultValue() const { return true; }
    virtual bool SupportsNotNull() const { return true; }
    virtual bool SupportsIndexes() const { return true; }

    void SetTableInfo(TTableInfo* info) { FTableInfo = info; }
    TTableInfo* GetTableInfo() const { return FTableInfo; }
    // Not-null flags (the user's, plus primary-key and one-column unique
    // columns), the create statement and the index statements; raises for a
    // name longer than GetMaxNameBytes.
    void BuildAll();
    // BuildAll, then runs the create statement and, when it ran, the index
    // statements; a failing statement raises.
    bool Execute();
    // The create statement, CR LF, then each index statement and CR LF.
    std::string GetSqlText() const;
    const std::string& CreateSql() const { return FCreateSql; }
    const std::vector<std::string>& IndexSqls() const { return FIndexSqls; }
    const std::vector<std::string>& FinalFieldNames() const { return FFinalNames; }

    std::string NormalizeTableName(const std::string& text) const;
    std::string NormalizeFieldName(const std::string& text) const;
    std::string ValidateTableName(const std::string& name) const;
    std::string ValidateFieldName(const std::string& name) const;
    std::string ValidateIndexName(const std::string& name) const;

    const std::vector<std::string>& TypeNames() const { return FTypeNames; }
    const std::vector<std::string>& FieldTypeModes() const { return FFieldTypeModes; }
    const std::vector<std::string>& LobTypes() const { return FLobTypes; }
    const std::string& DefaultFieldType() const { return FDefaultFieldType; }
    TDBHelper& Helper() const { return *FHelper; }

protected:
    // Subclasses call Init() at the end of their constructor: the type lists
    // and the helper are virtual, so the base constructor cannot fill them.
    void Init();
    virtual std::unique_ptr<TDBHelper> CreateHelper() const = 0;
    virtual void FillTypeNames() = 0;
    virtual void FillLobTypes() = 0;

    TFieldInfo FieldInfo;  // the column being written
    std::vector<std::string> FTypeNames;
    std::vector<std::string> FLobTypes;
    std::string FDefaultFieldType;

private:
    std::string Normalize(const std::string& text, int maxLength) const;
    std::string Validate(const std::string& name, const char* what, int maxLength) const;
    void BuildCreateSql();
    void BuildIndexSqls();
    void CheckNameBytes() const;

    std::string FCreateSql;
    std::vector<std::string> FIndexSqls;
    std::vector<std::string> FQuoteChars, FRemovedChars, FReplacedChars, FWideChars;
    TTableInfo* FTableInfo = nullptr;
    TSqlExecutor* FExecutor = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
    std::vector<std::string> FFinalNames;
    std::vector<std::string> FFieldTypeModes;
    unsigned FRandom = 12345;
};

// Raw record storage: BIFF records kept byte for byte in file order, so that a
// workbook or sheet can be written back with everything the reader did not decode.
//
// An item is one block: id (u16), length (u16), then exactly length data bytes.
// Blocks live in an arena owned by the storage (no allocation per record); a block
// never moves once made, so pointers to items stay valid until Clear.
//
// The globals and sheet storages also know the records every workbook or sheet must
// hold: they start with a default list in BIFF8 order, a record met in the file takes
// its default's place (pulling the earlier defaults not yet met in front of it), and
// records decoded into the model leave a placeholder (an id of 0x8000 or more, no data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TXLSStream;

// Header as one u32: id in the low 16 bits, length in the high 16 bits.
inline uint32_t MakeRecordHeader(uint16_t id, uint16_t length)
{
    return static_cast<uint32_t>(id) | (static_cast<uint32_t>(length) << 16);
}

inline uint16_t RecordItemId(const uint8_t* item)
{
    return static_cast<uint16_t>(item[0] | (item[1] << 8));
}
inline uint16_t RecordItemLength(const uint8_t* item)
{
    return static_cast<uint16_t>(item[2] | (item[3] << 8));
}
inline uint8_t* RecordItemData(uint8_t* item) { return item + 4; }
inline const uint8_t* RecordItemData(const uint8_t* item) { return item + 4; }

// Bump allocator of the record blocks.
class TRecordArena {
public:
    uint8_t* Allocate(size_t size);
    void Clear();
    size_t Reserved() const { return FReserved; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> FChunks;
    size_t FUsed = 0, FChunkSize = 0, FReserved = 0;
};

class TBaseRecordStorage {
public:
    TBaseRecordStorage() = default;
    virtual ~TBaseRecordStorage() = default;
    TBaseRecordStorage(const TBaseRecordStorage&) = delete;
    TBaseRecordStorage& operator=(const TBaseRecordStorage&) = delete;

    // Appends a copy of the record (data may be null when the length is 0).
    uint8_t* Add(uint32_t header, const void* data);
    virtual void Clear();
    // Index of the first item with the id; -1 when none.
    int32_t Find(uint16_t id) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    uint8_t* GetItems(int32_t index) const { return FItems.at(static_cast<size_t>(index)); }
    void SetItems(int32_t index, uint8_t* item) { FItems.at(static_cast<size_t>(index)) = item; }
    void WriteRecord(int32_t index, TXLSStream& stream) const;
    virtual void SaveToStream(TXLSStream& stream) const;
    int64_t GetTotalSize() const;
    // Gives the item a new length and data; returns the (possibly new) block.
    uint8_t* Replace(int32_t index, uint16_t newLength, const void* data);
    void CopyTo(TBaseRecordStorage& target) const;

protected:
    uint8_t* NewBlock(uint16_t id, uint16_t length, const void* data);
    std::vector<uint8_t*> FItems;
    TRecordArena FArena;
};

class TRecordStorage : public TBaseRecordStorage {
public:
    virtual void SetDefaultData() = 0;
    virtual int32_t AfterRead() = 0;
    virtual void SetDefaultRecord(uint32_t header, const void* data) = 0;
    virtual void PlaceInternal(uint16_t pseudoId) = 0;
};

class TRecordStorageDefault : public TRecordStorage {
public:
    uint8_t* AddDefault(uint16_t id, uint16_t length);
    uint8_t* AddDefaultWord(uint16_t id, uint16_t value);
    // Places a required record or placeholder (see the file comment). Raises "Size
    // missmatch on default record %.4X" when it was placed with another length and
    // "Excpected default record %.4X not found." when it is not waiting.
    void PlaceDefault(uint32_t header, const void* data);
    void Clear() override;
    // The default records not yet placed (empty entries are null).
    const std::vector<uint8_t*>& DefaultList() const { return FDefaults; }

protected:
    virtual void SetDefaultReference(uint8_t* item) = 0;
    // The reference slot of an id, or -1: the concrete storages' tables.
    std::vector<uint8_t*> FDefaults;
    TRecordArena FDefaultArena;
};

// Default and placeholder ids of the two concrete storages, in list order.
extern const uint16_t kGlobalsDefaultIds[25];
extern const uint16_t kSheetDefaultIds[27];

class TRecordStorageGlobals : public TRecordStorageDefault {
public:
    TRecordStorageGlobals() { SetDefaultData(); }
    void SetDefaultData() override;
    int32_t AfterRead() override { return 0; }
    void SetDefaultRecord(uint32_t header, const void* data) override;
    void PlaceInternal(uint16_t pseudoId) override;

    uint8_t* BOFData() const { return Data(0); }
    uint8_t* WINDOW1Data() const { return Data(10); }
    uint8_t* COUNTRYData() const { return Data(19); }
    uint8_t* RECALCIDData() const { return Data(20); }
    // Fills WRITEACCESS: spaces, the character count, 1, UTF-16 units (at most 54).
    void SetUserName(const std::string& text);

protected:
    void SetDefaultReference(uint8_t* item) override;

private:
    uint8_t* Data(int slot) const { return FRefs[slot] ? FRefs[slot] + 4 : nullptr; }
    uint8_t* FRefs[25] = {};
};

class TRecordStorageSheet : public TRecordStorageDefault {
public:
    TRecordStorageSheet() { SetDefaultData(); }
    void SetDefaultData() override;
    int32_t AfterRead() override { return -1; }
    void SetDefaultRecord(uint32_t header, const void* data) override;
    void PlaceInternal(uint16_t pseudoId) override;

    uint8_t* BOFData() const { return Data(0); }
    uint8_t* GUTSData() const { return Data(10); }
    uint8_t* DEFAULTROWHEIGHTData() const { return Data(11); }
    uint8_t* SETUPData() const { return Data(18); }
    uint8_t* DIMENSIONSData() const { return Data(21); }
    uint8_t* WINDOW2Data() const { return Data(24); }
    uint16_t GetWSBOOL() const;
    void SetWSBOOL(uint16_t value);
    uint16_t GetDEFCOLWIDTH() const;
    void SetDEFCOLWIDTH(uint16_t value);

protected:
    void SetDefaultReference(uint8_t* item) override;

private:
    uint8_t* Data(int slot) const { return FRefs[slot] ? FRefs[slot] + 4 : nullptr; }
    uint8_t* FRefs[27] = {};
};

// A file writer over one stream: ".bak" rotation, byte-order mark, and text
// written in the writer's encoding.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "engine/UFileWriter.h"

class TFlatFileWriter : public TFileWriter {
    SL2_CLASS(TFlatFileWriter)
    ~TFlatFileWriter() override;

    // Creates the folders, moves an existing WorkFileName to ".bak", creates
    // the file and writes the encoding's byte-order mark.
    void OpenFile();
    // While on, OpenFile takes up the file as it is (no ".bak", no mark):
    // what is written goes after its last byte.
    void SetAppend(bool on) { FAppend = on; }
    // The last OpenFile took up an existing file.
    bool Appended() const { return FAppended; }
    // Closes the file; a failed flush or close raises, so a short file is never
    // reported as written.
    void AfterWork() override;
    // An item of a shared destination ends: what it wrote is handed to the
    // file system (Flush), so that its workbook may be moved away at once.
    void CommitWork() override { Flush(); }
    // Writes the UTF-8 text in the writer's encoding, without terminator.
    void WriteText(std::string_view text);
    // Hands what was written so far to the file system; raises when it refuses.
    void Flush();
    // While on, WriteText keeps the text in memory and Flush (or AfterWork)
    // writes it: the file is given whole units of text, never a part of one,
    // so that a killed run leaves only whole units in it.
    void SetHolding(bool on) { FHolding = on; }
    // Forgets the text held since the last Flush.
    void DropHeld() { FHeld.clear(); }
    // The bytes held since the last Flush, as the file will hold them.
    std::string_view HeldBytes() const { return FHeld; }
    // Takes the bytes held since the last Flush out (they are not written).
    std::string TakeHeld() { return std::exchange(FHeld, std::string()); }
    // Puts the UTF-8 text, in the writer's encoding, before the bytes held:
    // a unit's first line that tells what follows, known once it is whole.
    void PrependHeld(std::string_view text);
    // Writes the text held since the last Flush as one whole unit: when the
    // file system takes only a part of it (a full disk, a file-size limit),
    // the file is cut back to its size before the unit, the held text is
    // forgotten, and it raises saying so. A file that cannot be cut back (a
    // device) raises with that said too.
    void FlushUnit();
    // With holding on: the byte offset in the file at which text written now
    // lands once the held text goes out with FlushUnit.
    int64_t HeldOffset() const { return FUnitStart + static_cast<int64_t>(FHeld.size()); }
    bool IsOpen() const { return Stream != nullptr; }
    // Closes without raising (clean-up after a failure).
    void CloseQuietly();
    // The file just opened is locked by its identity where a run locked its
    // name (TRunLock::LockMade); closed, raising, when another run holds it.
    void LockMadeFile();

    enum class TEncodingKind { Ansi, Utf8, Utf8Bom, Utf16LE, Utf16BE };
    // The encoding of a name: a name the writer knows (KnownEncoding), else
    // UTF-8 when the name holds "UTF-8" and UTF-16 little-endian otherwise.
    static TEncodingKind KindOf(const std::string& encoding);
    // The encoding of a name the writer knows: "UTF-8" (also the empty
    // name), "UTF-8 + BOM", "ANSI", "Unicode", "Unicode Big Endian", in any
    // letter case, and the other spellings of UTF-8 with or without its mark
    // ("UTF8", "utf_8", "UTF-8 BOM"). False for any other name.
    static bool KnownEncoding(std::string_view name, TEncodingKind& kind);
    // The names above, for messages.
    static const char* const kKnownEncodings;
    // Appends the UTF-8 text converted to the given encoding.
    static void Encode(TEncodingKind kind, std::string_view text, std::string& out);
    // The first character of the UTF-8 text that the encoding cannot hold
    // (Encode would write "?" for it), as "'日' (U+65E5)"; empty when it holds
    // them all. Only the single-byte encoding lacks characters.
    static std::string FirstUnencodable(TEncodingKind kind, std::string_view text);

protected:
    std::string Line;            // the record being built; reused
    std::FILE* Stream = nullptr; // owned while open

private:
    std::string FEncoded; // conversion buffer, reused
    bool FHolding = false;
    bool FAppend = false;
    bool FAppended = false;
    std::string FHeld; // with FHolding: the bytes not yet written
    int64_t FUnitStart = 0; // bytes in the file after the last FlushUnit
    // The reason the stream first failed to take bytes (0: it never did):
    // stdio keeps only that it failed, and errno is long gone by the close.
    int FStreamError = 0;
    // The failure of a write to the stream: its reason noted, the message made.
    std::runtime_error WriteFailure(int err);
    void WriteHeld();
    TEncodingKind FKind = TEncodingKind::Utf8;
};

// A file writer over one stream: ".bak" rotation, byte-order mark, and text
// written in the writer's encoding.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "engine/UFileWriter.h"

class TFlatFileWriter : public TFileWriter {
    SL2_CLASS(TFlatFileWriter)
    ~TFlatFileWriter() override;

    // Creates the folders, moves an existing WorkFileName to ".bak", creates
    // the file and writes the encoding's byte-order mark.
    void OpenFile();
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

    enum class TEncodingKind { Ansi, Utf8, Utf8Bom, Utf16LE, Utf16BE };
    static TEncodingKind KindOf(const std::string& encoding);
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
    std::string FHeld; // with FHolding: the bytes not yet written
    int64_t FUnitStart = 0; // bytes in the file after the last FlushUnit
    void WriteHeld();
    TEncodingKind FKind = TEncodingKind::Utf8;
};

// libFuzzer target: opens the input as an .xls file (compound file or plain BIFF
// stream, the default password tried on FILEPASS), walks every record, and reads every
// stream of the container. Anything but a clean error is a find; each find is copied
// to tests/fuzz/regressions/xls_records/ and replayed by the ordinary tests.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/UCompoundFile.h"
#include "sheet/xls/XLSRecordWalk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        TXLSRecordWalk walk;
        walk.OpenBytes(bytes, nullptr);
        uint32_t sum = 0;
        walk.Walk([&](const TXLSRecordWalk::TRecord& r) {
            sum += r.Id;
            if (r.Length > 0)
                sum += r.Data[r.Length - 1];
        });
        // CONTINUE reading over the whole stream from its start.
        TXLSStream& s = walk.Stream();
        s.Seek(0, 0);
        TXLSRecordHeader h;
        if (s.ReadHeader(h) == 4) {
            s.StartContinueRead();
            std::string buf(static_cast<size_t>(s.Size()), '\0');
            s.ReadRecordData(buf.data(), static_cast<int32_t>(buf.size()));
            s.EndContinueRead();
        }
        (void)sum;
    } catch (const std::runtime_error&) {
    }
    if (TCompoundFile::HasSignature(data, size)) {
        try {
            TCompoundFile cf;
            cf.OpenMemory(data, size);
            for (int32_t k = 1; k < cf.EntryCount(); ++k)
                if (cf.Entry(k).Type == TCompoundFile::etStream && cf.Entry(k).Parent >= 0)
                    cf.ReadStream(k);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}

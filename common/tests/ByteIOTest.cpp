// The shared reader and writer: one format, the same bytes over a buffer, a
// stream and an undo record, and the first failure kept.
#include "common/ByteIO.h"
#include "common/StreamLength.h"
#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace common::test {
namespace {

using testing::NewRecordingUndo;
using testing::StreamOf;

// Every byte differs, so a swapped byte order or field shows in the comparison.
const GUID kId = {0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}};

// Writes one field of each kind in a fixed order, which ReadSample must follow step by step since
// the format carries no field names or tags. The number form comes last on purpose: the test of a
// room one byte short relies on it being the field that no longer fits.
void WriteSample(ByteWriter& w)
{
    w.U8(0xAB);
    w.U16(0x1234);
    w.I32(-2);
    w.I64(-3);
    w.F64(1.5);
    w.Guid(kId);
    // The third value is the day of the week, so this is Monday, 14 December 2026, 09:30.
    SYSTEMTIME t{2026, 12, 1, 14, 9, 30, 0, 0};
    w.Time(t);
    w.Text(u"Смета");
    // Laid out as one piece; ReadSample takes it back as a double and three 32-bit integers, 8 +
    // 12 = 20 bytes.
    w.PutLaid<kNumberFormBytes>([](uint8_t* out) { PutNumberForm(out, 2.25, -1, 2, 7); });
}

void ReadSample(ByteReader& r)
{
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    int64_t i64 = 0;
    double f64 = 0;
    GUID id{};
    SYSTEMTIME t{};
    std::u16string text;
    double number = 0;
    int32_t display = 0, decimals = 0, flags = 0;
    // The chain stops at the first read that fails. ASSERT_TRUE leaves this helper and not the
    // calling test, which goes on with its next check.
    ASSERT_TRUE(r.U8(u8) && r.U16(u16) && r.I32(i32) && r.I64(i64) && r.F64(f64) && r.Guid(id) && r.Time(t) &&
                r.Text(text) && r.F64(number) && r.I32(display) && r.I32(decimals) && r.I32(flags));
    EXPECT_EQ(u8, 0xAB);
    EXPECT_EQ(u16, 0x1234);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(i64, -3);
    EXPECT_EQ(f64, 1.5);
    EXPECT_EQ(id, kId);
    EXPECT_EQ(t.wYear, 2026);
    EXPECT_EQ(t.wHour, 9);
    EXPECT_EQ(text, u"Смета");
    EXPECT_EQ(number, 2.25);
    EXPECT_EQ(display, -1);
    EXPECT_EQ(decimals, 2);
    EXPECT_EQ(flags, 7);
}

// The bytes of the plain buffer serve as the reference: stream, undo record and room are each
// compared with them, and then three readers take the sample back from buffer, stream and record.
TEST(ByteIO, TheSameFieldsGiveTheSameBytesOverABufferAStreamAndAnUndoRecord)
{
    ByteWriter buffer;
    WriteSample(buffer);
    const std::vector<uint8_t> bytes = buffer.Bytes();
    // Little-endian, field by field: the GUID's first field starts low.
    ASSERT_GE(bytes.size(), 27u);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0x34);
    // The fields before the GUID take 1 + 2 + 4 + 8 + 8 = 23 bytes, and the low byte of 0x01020304
    // is 0x04.
    EXPECT_EQ(bytes[23], 0x04);

    auto stream = StreamOf({});
    ByteWriter toStream(stream.Get());
    WriteSample(toStream);
    ASSERT_EQ(toStream.Status(), S_OK);
    EXPECT_EQ(testing::AllBytes(stream.Get()), bytes);

    auto undo = NewRecordingUndo();
    // No object was begun, so the writes land in the record of object 0, the one Current returns.
    ByteWriter toRecord(static_cast<IUndoBuffer*>(undo.Get()));
    WriteSample(toRecord);
    ASSERT_EQ(toRecord.Status(), S_OK);
    EXPECT_EQ(undo->Current(), bytes);

    // Into room: the same bytes where they fit; a last field one byte short
    // writes nothing and fails.
    for (const size_t shortBy : {0, 1}) {
        std::vector<uint8_t> room(bytes.size() - shortBy);
        ByteWriter toRoom(room.data(), room.size());
        WriteSample(toRoom);
        if (shortBy == 0) {
            ASSERT_EQ(toRoom.Status(), S_OK);
            EXPECT_EQ(room, bytes);
        } else {
            EXPECT_EQ(toRoom.Status(), STG_E_MEDIUMFULL);
            // The position stands at the start of the number form: the fields before it were
            // written, and no part of it counts as written.
            EXPECT_EQ(toRoom.Position(), bytes.size() - kNumberFormBytes);
        }
    }

    ByteReader fromBuffer(bytes);
    ReadSample(fromBuffer);
    EXPECT_TRUE(fromBuffer.AtEnd());
    // AllBytes left the stream at its end, so it must be rewound before it is read.
    testing::Rewind(stream.Get());
    ByteReader fromStream(stream.Get());
    ReadSample(fromStream);
    // The record needs no rewind, because writing to it does not move its read position, still 0.
    ByteReader fromRecord(static_cast<IUndoBuffer*>(undo.Get()));
    ReadSample(fromRecord);
}

// Each case fails its first read for a different reason, then asks for a single byte to see that
// the reader stays failed and keeps its status.
TEST(ByteIO, TheFirstFailureMakesEveryLaterReadFail)
{
    const uint64_t nanBits = 0x7FF8000000000000ull;
    std::vector<uint8_t> nan(8);
    // Lays the bits out low byte first, the order in which the reader takes a double.
    for (int i = 0; i < 8; ++i)
        nan[size_t(i)] = uint8_t(nanBits >> (8 * i));
    static const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int step;  // 0: a u32 count of 4-byte items, 1: a text, 2: a number
        HRESULT status;
    } kCases[] = {
        {"a buffer cut short", {1, 0}, 0, STG_E_READFAULT},
        {"a count the rest cannot hold", {3, 0, 0, 0, 1, 2, 3, 4}, 0, STG_E_DOCFILECORRUPT},
        {"a text longer than the rest", {5, 0, 0, 0, 'a', 0}, 1, STG_E_DOCFILECORRUPT},
        {"not a number", nan, 2, STG_E_DOCFILECORRUPT},
    };
    // In order: two bytes where a count needs four; 3 items of 4 bytes, 12 in all, with 4 left; 5
    // characters, 10 bytes, with 2 left; and a double that is not a number.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ByteReader r(c.bytes);
        uint32_t n = 0;
        std::u16string text;
        double v = 0;
        EXPECT_FALSE(c.step == 0 ? r.Count(n, 4) : c.step == 1 ? r.Text(text) : r.F64(v));
        EXPECT_EQ(r.Status(), c.status);
        uint8_t b = 0;
        // In the second case four bytes still follow the count, so the refusal comes from the kept
        // failure and not from a lack of data.
        EXPECT_FALSE(r.U8(b)) << "a later read fails too";
        EXPECT_EQ(r.Status(), c.status) << "the first failure is kept";
    }

    // A stream answers its own failure and a counted text over a limit.
    auto stream = StreamOf({2, 0, 0, 0, 'a'});
    ByteReader r(stream.Get());
    std::u16string text;
    // The count of 2 is above the limit of 1.
    EXPECT_FALSE(r.Text(text, 1));
    EXPECT_EQ(r.Status(), STG_E_DOCFILECORRUPT);
    auto shortStream = StreamOf({1, 0, 0, 0, 'a'});
    ByteReader cut(shortStream.Get());
    // One character needs two bytes and one is left. Over a stream that is a read fault, whereas
    // the buffer case above answers STG_E_DOCFILECORRUPT for a text too long.
    EXPECT_FALSE(cut.Text(text));
    EXPECT_EQ(cut.Status(), STG_E_READFAULT);
}

// Each move starts from position 5 in 10 bytes. Going past the end is allowed (10 + 4 = 14), going
// before the start is refused (10 - 11 and 5 - 6 both give -1), and so is an origin beyond the
// three known ones.
TEST(SeekInMemory, GoesWhereAMemoryStreamGoes)
{
    struct Case {
        int64_t move;
        DWORD origin;
        bool ok;
        uint64_t to;
    } cases[] = {
        {3, STREAM_SEEK_SET, true, 3},   {-2, STREAM_SEEK_CUR, true, 3},  {0, STREAM_SEEK_END, true, 10},
        {4, STREAM_SEEK_END, true, 14},  {-11, STREAM_SEEK_END, false, 0}, {-6, STREAM_SEEK_CUR, false, 0},
        {0, STREAM_SEEK_END + 1, false, 0},
    };
    for (const Case& c : cases) {
        LARGE_INTEGER move{};
        move.QuadPart = c.move;
        // No case expects 99, so a success that forgets to set the position shows up.
        uint64_t to = 99;
        EXPECT_EQ(SeekInMemory(5, 10, move, c.origin, to), c.ok) << c.move << " from " << c.origin;
        if (c.ok) {
            EXPECT_EQ(to, c.to) << c.move << " from " << c.origin;
        }
    }
}

}  // namespace
}  // namespace common::test

// The form view header of the three views: its bytes, and a record cut short
// or damaged anywhere in it, which fails and leaves the header read into
// untouched.
#include "common/FormViewHeader.h"
#include "common/testing/RecordingUndo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace common::test {
namespace {

// Each ID has bytes of its own, so two fields read in the wrong order would show in the
// comparison.
const GUID kManager = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
const GUID kType = {12, 13, 14, {15, 16, 17, 18, 19, 20, 21, 22}};
const GUID kInstance = {23, 24, 25, {26, 27, 28, 29, 30, 31, 32, 33}};
const GUID kForm = {34, 35, 36, {37, 38, 39, 40, 41, 42, 43, 44}};
const GUID kOther = {99, 99, 99, {99, 99, 99, 99, 99, 99, 99, 99}};

FormViewHeader Sample()
{
    // The byte offsets in the tests rest on these lengths: the title has 14 units and the profile
    // 10. Changing either text means changing the sums below.
    return {kManager, kType, kInstance, kForm, kv::Bstr(u"Сетевой график"), u"<Profile/>"};
}

FormViewHeader Untouched()
{
    // Differs from Sample in every field, so a failed read that has already stored any one field
    // is noticed.
    return {kOther, kOther, kOther, kOther, kv::Bstr(u"before"), u"before"};
}

void ExpectSame(const FormViewHeader& a, const FormViewHeader& b, const std::string& what)
{
    EXPECT_EQ(std::memcmp(&a.viewTypeManagerID, &b.viewTypeManagerID, 16), 0) << what;
    EXPECT_EQ(std::memcmp(&a.formViewTypeID, &b.formViewTypeID, 16), 0) << what;
    EXPECT_EQ(std::memcmp(&a.viewInstanceID, &b.viewInstanceID, 16), 0) << what;
    EXPECT_EQ(std::memcmp(&a.dataFormID, &b.dataFormID, 16), 0) << what;
    // Null is compared apart from the text, so that a null title and an empty one count as
    // different.
    EXPECT_EQ(a.title.Get() == nullptr, b.title.Get() == nullptr) << what;
    EXPECT_EQ(a.title.View(), b.title.View()) << what;
    EXPECT_EQ(a.profile, b.profile) << what;
}

// Overwrites four bytes in the machine's own byte order. There is no bounds check: at + 4 must not
// pass the end of the vector.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

// The stream forms of the three views: the version byte each keeps in front
// of the header (the table and the calendar 1 with any value read, the
// network view 2 with nothing older read), and the bare header.
struct Form {
    const char* name;
    // With nullopt the header stands alone and its own version byte is the first one.
    std::optional<FormViewVersion> lead;
};
const Form kForms[] = {
    {"table or calendar", FormViewVersion{1, 0}},
    {"network", FormViewVersion{2, 2}},
    {"bare header", std::nullopt},
};

TEST(FormViewHeader, CutOrDamagedStreamHeadersFailAndChangeNothing)
{
    for (const Form& form : kForms) {
        ByteWriter out;
        ASSERT_EQ(WriteFormViewHeader(out, Sample(), form.lead), S_OK);
        const std::vector<uint8_t> good = out.Bytes();
        const size_t at = form.lead ? 1 : 0;  // the header's own version byte
        // The version byte and four 16-byte IDs come first. With a lead byte the title's count is
        // at 66, the profile's at 100 and the whole is 124 bytes long; the bare header is one byte
        // shorter. The title is stored with its zero unit, the profile without one.
        const size_t title = at + 1 + 64;
        const size_t profile = title + 4 + (14 + 1) * 2;
        ASSERT_EQ(good.size(), profile + 4 + 10 * 2) << form.name;
        if (form.lead) {
            EXPECT_EQ(good[0], form.lead->written) << form.name;
        }
        EXPECT_EQ(good[at], 1) << form.name;

        FormViewHeader read = Untouched();
        ByteReader whole(good);
        ASSERT_EQ(ReadFormViewHeader(whole, read, form.lead), S_OK) << form.name;
        EXPECT_TRUE(whole.AtEnd()) << form.name;
        ExpectSame(read, Sample(), form.name);

        // Tries each shorter prefix, so the cut falls inside every ID, count and text once. The
        // reader gets the good bytes with a smaller length.
        for (size_t cut = 0; cut < good.size(); ++cut) {
            FormViewHeader kept = Untouched();
            ByteReader in(good.data(), cut);
            EXPECT_EQ(ReadFormViewHeader(in, kept, form.lead), STG_E_READFAULT) << form.name << " cut " << cut;
            ExpectSame(kept, Untouched(), std::string(form.name) + " cut " + std::to_string(cut));
        }

        const struct {
            const char* what;
            size_t at;
            // Counts 1 and 3 are no whole number of two-byte units. The title's limit is passed by
            // 2 to keep the count even, so only the size can be at fault; the profile's count is
            // in units, hence the halved limit. The answer is E_FAIL and not the read fault of a
            // cut stream, although so many bytes are not there either: the count is judged before
            // the text is read.
            uint32_t value;
        } damages[] = {
            {"title count 1", title, 1},
            {"odd title count", title, 3},
            {"title over 1 MiB", title, kMaxFormViewTextBytes + 2},
            {"profile over 512 Ki units", profile, kMaxFormViewTextBytes / 2 + 1},
        };
        for (const auto& d : damages) {
            std::vector<uint8_t> bad = good;
            Put32(bad, d.at, d.value);
            FormViewHeader kept = Untouched();
            ByteReader in(bad);
            EXPECT_EQ(ReadFormViewHeader(in, kept, form.lead), E_FAIL) << form.name << " " << d.what;
            ExpectSame(kept, Untouched(), std::string(form.name) + " " + d.what);
        }
    }
}

TEST(FormViewHeader, VersionsNullTitlesAndProfilesOfNoLength)
{
    FormViewHeader sample = Sample();
    sample.title = kv::Bstr();
    ByteWriter out;
    ASSERT_EQ(WriteFormViewHeader(out, sample, FormViewVersion{2, 2}), S_OK);
    std::vector<uint8_t> bytes = out.Bytes();
    // A null title is just its four-byte count, so the profile's length follows at 70, after two
    // version bytes, 64 bytes of IDs and that count. The resize then drops the profile's text,
    // which a negative length must not ask for.
    Put32(bytes, 2 + 64 + 4, uint32_t(-5));  // a negative profile length: no profile
    bytes.resize(2 + 64 + 4 + 4);

    const struct {
        // Only the lead byte decides here: 2 is the oldest value read and a newer 3 passes, while
        // 1 and 0 are refused. The header's own version may be newer as well, as 7 shows.
        uint8_t lead, header;
        HRESULT expected;
    } cases[] = {{2, 1, S_OK}, {3, 7, S_OK}, {1, 1, E_FAIL}, {0, 1, E_FAIL}};
    for (const auto& c : cases) {
        bytes[0] = c.lead;
        bytes[1] = c.header;
        FormViewHeader read = Untouched();
        ByteReader in(bytes);
        EXPECT_EQ(ReadFormViewHeader(in, read, FormViewVersion{2, 2}), c.expected) << int(c.lead);
        if (c.expected == S_OK) {
            EXPECT_EQ(read.title.Get(), nullptr);
            EXPECT_TRUE(read.profile.empty());
        } else {
            ExpectSame(read, Untouched(), "older version");
        }
    }
}

TEST(FormViewHeader, TextsOverTheLimitAreNotWritten)
{
    FormViewHeader big = Sample();
    big.profile.assign(kMaxFormViewTextBytes / 2 + 1, u'x');
    ByteWriter out;
    EXPECT_EQ(WriteFormViewHeader(out, big), E_FAIL);
    // Brings the profile back to the limit, so that the next refusal can only come from the title.
    big.profile.pop_back();
    big.title = kv::Bstr(std::u16string(kMaxFormViewTextBytes / 2, u'x'));  // with its zero unit one too many
    EXPECT_EQ(WriteFormViewHeader(out, big), E_FAIL);
    // Both texts are checked before the first byte goes out; otherwise the version and the IDs
    // would already be in the stream.
    EXPECT_TRUE(out.Bytes().empty());
}

TEST(FormViewHeader, UndoRecordsCarryTheTextsAsStringsAndACutOneChangesNothing)
{
    for (const Form& form : kForms) {
        auto undo = testing::NewRecordingUndo();
        IUndoBuffer* record = undo.Get();
        ASSERT_EQ(WriteFormViewHeader(record, Sample(), form.lead), S_OK) << form.name;
        // Takes a copy, since the record's own bytes are overwritten from it for each cut below.
        const std::vector<uint8_t> good = undo->Current();
        const size_t at = form.lead ? 1 : 0;
        // No counts here: both texts end with a zero unit instead. With a lead byte that makes 1 +
        // 1 + 64 + 30 + 22 = 118 bytes.
        ASSERT_EQ(good.size(), at + 1 + 64 + (14 + 1) * 2 + (10 + 1) * 2) << form.name;

        undo->Rewind();
        FormViewHeader read = Untouched();
        ASSERT_EQ(ReadFormViewHeader(record, read, form.lead), S_OK) << form.name;
        ExpectSame(read, Sample(), form.name);

        // The cuts leave nothing at all, end eight bytes into the third ID, end after three units
        // of the title, and take away just the profile's closing zero unit.
        for (size_t cut : {size_t(0), at + 1 + 40, at + 1 + 64 + 6, good.size() - 2}) {
            undo->Current().assign(good.begin(), good.begin() + ptrdiff_t(cut));
            undo->Rewind();
            FormViewHeader kept = Untouched();
            EXPECT_TRUE(FAILED(ReadFormViewHeader(record, kept, form.lead))) << form.name << " cut " << cut;
            ExpectSame(kept, Untouched(), std::string(form.name) + " cut " + std::to_string(cut));
        }
    }
}

}  // namespace
}  // namespace common::test

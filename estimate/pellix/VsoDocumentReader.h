// CVsoDocumentReader: walks a Vessora estimate document (a compound file) as
// the converter needs it: the form tree from its first root form depth first,
// the masters of each form with their price level and section name, and the
// expenses of each master's line data in either framing (FORMATS.md,
// "Estimate document"). What it reads becomes a plain VsoDocument; a failure
// throws the message the converter reports.
#pragma once

#include "model/LineRecordReader.h"

#include <kvstorage/storage.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pellix {

struct VsoMaster {
    int32_t id = 0;
    std::optional<std::u16string> name;  // the section, when the index names one
    int32_t priceMonth = 0;
    int32_t priceYear = 0;
    // Missing when the packed line data could not be read or unpacked.
    std::optional<std::vector<VsoExpense>> expenses;
};

struct VsoForm {
    int32_t id = 0;
    int32_t parentId = 0;
    std::u16string type;  // empty for a form type outside the table
    std::u16string name;
    std::vector<VsoMaster> masters;
};

struct VsoDocument {
    uint32_t version = 0;
    std::vector<VsoForm> forms;  // the first root form and the forms below it, depth first
};

// A failure of the conversion with its message.
class VsoConversionError : public std::runtime_error {
public:
    explicit VsoConversionError(std::u16string message) : std::runtime_error("Vessora conversion"), m_message(std::move(message)) {}
    const std::u16string& Message() const noexcept { return m_message; }

private:
    std::u16string m_message;
};

// The oldest document version the converter reads (3.2).
inline constexpr uint32_t kOldestVsoVersion = 0x03020000;
// Line data that unpack to more than this are not taken as line data.
inline constexpr uint32_t kMaxUnpackedLines = 256u << 20;

class CVsoDocumentReader {
public:
    // Reads the open document; throws VsoConversionError.
    VsoDocument Read(IStorage* root);

private:
    struct FormRecord {
        int32_t id;
        int32_t parentId;
        GUID type;
    };

    std::vector<FormRecord> ReadFormRecords(IStorage* root);
    void ReadForm(IStorage* formStorage, const GUID& type, VsoForm& form);
    std::vector<std::u16string> ReadSectionNames(IStorage* formStorage);
    void ReadMaster(IStorage* formStorage, const GUID& type, int32_t id, const std::vector<std::u16string>& sections,
                    VsoForm& form);
    void ReadMasterData(IStorage* masterStorage, VsoMaster& master);
    void ReadLines(IStream* cache, IStream* lines, VsoMaster& master);
    std::vector<VsoExpense> ReadExpenses(LineRecordReader& reader);
};

}  // namespace pellix

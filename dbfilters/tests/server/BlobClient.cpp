// A small client of the database server for the server test: it writes a
// file into a blob and reads a blob into a file, with blob parameter blocks
// that name the source and target sub-types (the server then converts the
// blob through the filters declared between them).
//   zembra_blob_client put DATABASE SUBTYPE FILE SQL   SQL takes the blob as its one parameter
//   zembra_blob_client get DATABASE FROM TO SQL FILE   SQL selects one blob
// The user and password are those of ISC_USER and ISC_PASSWORD.
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The largest length an unsigned short can carry, which is the type isc_put_segment and
// isc_get_segment take for one segment.
constexpr unsigned short kSegment = 65535;

// Holds one attachment and one transaction for a single Put or Get. A failed call ends the process
// through std::exit, which does not unwind the stack, so the destructor runs only after success.
class Session {
public:
    explicit Session(const std::string& database)
    {
        // The parameter block is a version byte followed by entries of tag, length and bytes.
        std::vector<char> dpb{isc_dpb_version1};
        AddText(dpb, isc_dpb_user_name, Env("ISC_USER"));
        AddText(dpb, isc_dpb_password, Env("ISC_PASSWORD"));
        // The 0 before the name tells the library that the name ends with a zero byte instead of
        // having a counted length.
        Check(isc_attach_database(m_status, 0, database.c_str(), &m_database, static_cast<short>(dpb.size()),
                                  dpb.data()),
              "attach");
        Check(isc_start_transaction(m_status, &m_transaction, 1, &m_database, 0, nullptr), "start transaction");
    }
    ~Session()
    {
        // The rollback must come first, because the server refuses to detach while a transaction
        // is open. After Put the commit has already cleared the handle, so only Get's transaction
        // is rolled back.
        if (m_transaction)
            isc_rollback_transaction(m_status, &m_transaction);
        if (m_database)
            isc_detach_database(m_status, &m_database);
    }

    // Stores `bytes` as a new blob and passes its id to `sql`, then commits. That uses up the
    // session's transaction, so a Session serves one Put.
    void Put(short subType, const std::string& bytes, const std::string& sql)
    {
        // Source and target are the same sub-type, so the bytes are stored without a conversion.
        std::vector<char> bpb = BlobParameters(subType, subType);
        ISC_QUAD id{};
        isc_blob_handle blob = 0;
        Check(isc_create_blob2(m_status, &m_database, &m_transaction, &blob, &id, static_cast<short>(bpb.size()),
                               bpb.data()),
              "create blob");
        // 70,000 bytes go out as segments of 65,535 and 4,465 bytes. An empty file puts no segment
        // but still creates a blob.
        for (std::size_t at = 0; at < bytes.size(); at += kSegment) {
            auto length = static_cast<unsigned short>(std::min<std::size_t>(kSegment, bytes.size() - at));
            Check(isc_put_segment(m_status, &blob, length, bytes.data() + at), "put segment");
        }
        // Closing completes the blob, so its id can then be stored by the statement.
        Check(isc_close_blob(m_status, &blob), "close blob");
        Execute(sql, &id, nullptr);
        Check(isc_commit_transaction(m_status, &m_transaction), "commit");
    }

    // Fetches the blob's id first, then opens the blob with both sub-types so that the server
    // converts it while it is read.
    std::string Get(short from, short to, const std::string& sql)
    {
        ISC_QUAD id{};
        Execute(sql, nullptr, &id);
        std::vector<char> bpb = BlobParameters(from, to);
        isc_blob_handle blob = 0;
        Check(isc_open_blob2(m_status, &m_database, &m_transaction, &blob, &id, static_cast<short>(bpb.size()),
                             reinterpret_cast<const ISC_UCHAR*>(bpb.data())),
              "open blob");
        std::string bytes;
        std::vector<char> buffer(kSegment);
        // The last piece may come with the end of the blob.
        for (;;) {
            unsigned short got = 0;
            ISC_STATUS result = isc_get_segment(m_status, &blob, &got, kSegment, buffer.data());
            // isc_segment means that the buffer was too small for the segment and the rest follows
            // with the next call; isc_segstr_eof means the end. Both are normal here, and other
            // codes end the run.
            if (result != 0 && m_status[1] != isc_segment && m_status[1] != isc_segstr_eof)
                Check(result, "get segment");
            bytes.append(buffer.data(), got);
            if (result != 0 && m_status[1] == isc_segstr_eof)
                break;
        }
        Check(isc_close_blob(m_status, &blob), "close blob");
        return bytes;
    }

private:
    static std::string Env(const char* name)
    {
        const char* value = std::getenv(name);
        if (value == nullptr) {
            std::cerr << name << " is not set\n";
            // Exit status 2 is shared with wrong usage, while a failed server call ends with 1.
            std::exit(2);
        }
        return value;
    }

    // The length takes one byte, so `text` must not be longer than 255 bytes.
    static void AddText(std::vector<char>& block, char tag, const std::string& text)
    {
        block.push_back(tag);
        block.push_back(static_cast<char>(text.size()));
        block.insert(block.end(), text.begin(), text.end());
    }

    // Each entry is a tag, the length 2 and the value with its low byte first: sub-type -5
    // (0xFFFB) becomes FB FF, and 1 becomes 01 00.
    static std::vector<char> BlobParameters(short from, short to)
    {
        auto add = [](std::vector<char>& block, char tag, short value) {
            block.push_back(tag);
            block.push_back(2);
            block.push_back(static_cast<char>(value & 0xFF));
            block.push_back(static_cast<char>((value >> 8) & 0xFF));
        };
        std::vector<char> bpb{isc_bpb_version1};
        add(bpb, isc_bpb_source_type, from);
        add(bpb, isc_bpb_target_type, to);
        return bpb;
    }

    // Runs `sql` with `parameter` as its one blob parameter, or fetches its one blob column into `result`.
    void Execute(const std::string& sql, ISC_QUAD* parameter, ISC_QUAD* result)
    {
        isc_stmt_handle statement = 0;
        Check(isc_dsql_allocate_statement(m_status, &m_database, &statement), "allocate statement");
        std::vector<char> outStorage(XSQLDA_LENGTH(1)), inStorage(XSQLDA_LENGTH(1));
        auto* out = reinterpret_cast<XSQLDA*>(outStorage.data());
        auto* in = reinterpret_cast<XSQLDA*>(inStorage.data());
        out->version = in->version = SQLDA_VERSION1;
        // There is room for one variable. sqld still reports the real number, so a statement with
        // more columns or parameters is caught by the checks below.
        out->sqln = in->sqln = 1;
        // Preparing also describes the output columns into `out`, so only the parameters need a
        // describe call of their own.
        Check(isc_dsql_prepare(m_status, &m_transaction, &statement, 0, sql.c_str(), SQL_DIALECT_V6, out),
              "prepare");
        short nullFlag = 0;
        if (parameter) {
            Check(isc_dsql_describe_bind(m_status, &statement, SQL_DIALECT_V6, in), "describe parameters");
            // The lowest bit of sqltype marks a nullable value, so it is masked off before the
            // comparison.
            if (in->sqld != 1 || (in->sqlvar[0].sqltype & ~1) != SQL_BLOB)
                Fail("the statement must take one blob parameter");
            // The descriptor keeps only the address of the caller's id, which must stay valid
            // until the statement has been executed.
            in->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(parameter);
            in->sqlvar[0].sqlind = &nullFlag;
        }
        if (result) {
            if (out->sqld != 1 || (out->sqlvar[0].sqltype & ~1) != SQL_BLOB)
                Fail("the statement must select one blob");
            out->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR*>(result);
            // The server sets the flag to a negative value when the fetched column is NULL, which
            // is tested after the fetch.
            out->sqlvar[0].sqlind = &nullFlag;
        }
        Check(isc_dsql_execute(m_status, &m_transaction, &statement, SQL_DIALECT_V6, parameter ? in : nullptr),
              "execute");
        if (result) {
            // Only the first row is fetched; a nonzero answer, such as 100 for the end of the
            // rows, ends the run.
            if (isc_dsql_fetch(m_status, &statement, SQL_DIALECT_V6, out) != 0)
                Fail("the statement selected no row");
            if (nullFlag != 0)
                Fail("the statement selected a NULL blob");
        }
        isc_dsql_free_statement(m_status, &statement, DSQL_drop);
    }

    // Returns only when both the call's result and the error code in m_status are zero. Otherwise
    // it prints the whole status vector and exits with 1.
    void Check(ISC_STATUS result, const char* what)
    {
        if (result == 0 && m_status[1] == 0)
            return;
        std::cerr << what << " failed:";
        const ISC_STATUS* vector = m_status;
        char message[512];
        // fb_interpret moves `vector` on to the next message and answers 0 after the last, so a
        // local pointer walks the array.
        while (fb_interpret(message, sizeof message, &vector) > 0)
            std::cerr << " " << message;
        std::cerr << "\n";
        std::exit(1);
    }

    [[noreturn]] static void Fail(const char* message)
    {
        std::cerr << message << "\n";
        std::exit(1);
    }

    // Shared by all calls and overwritten by each, so a status must be looked at before the next
    // call.
    ISC_STATUS_ARRAY m_status{};
    isc_db_handle m_database = 0;
    isc_tr_handle m_transaction = 0;
};

int Usage()
{
    std::cerr << "usage: zembra_blob_client put DATABASE SUBTYPE FILE SQL\n"
                 "       zembra_blob_client get DATABASE FROM TO SQL FILE\n";
    return 2;
}

}  // namespace

// The argument counts include the program name: 6 for put and 7 for get.
int main(int argc, char** argv)
{
    if (argc != 6 && argc != 7)
        return Usage();
    std::string command = argv[1];
    if (command == "put" && argc == 6) {
        // Opened before the attach, so an unreadable file ends with the usage text and no
        // connection.
        std::ifstream file(argv[4], std::ios::binary);
        if (!file)
            return Usage();
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Session(argv[2]).Put(static_cast<short>(std::atoi(argv[3])), bytes, argv[5]);
        return 0;
    }
    if (command == "get" && argc == 7) {
        // The temporary Session detaches at the end of this statement. The output file is opened
        // only afterwards, so a failed read leaves an existing file untouched.
        std::string bytes =
            Session(argv[2]).Get(static_cast<short>(std::atoi(argv[3])), static_cast<short>(std::atoi(argv[4])), argv[5]);
        std::ofstream(argv[6], std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return 0;
    }
    return Usage();
}

// One open plan: the document ("Stavel4.Document") on its compound file, its
// plan form with the master "План", the master's data sets of jobs and links,
// and the event service through which every edit is recalculated.
#pragma once

#include "idl/Host.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/ptr.h>
#include <kvstorage/image.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct IStorage;

namespace korvelt {

class OpenFile;
class Progress;

// The names the type catalogue gives the plan's parts.
inline constexpr char16_t kPlanFormType[] = u"План работ";
inline constexpr char16_t kJobsDataSet[] = u"РаботыРесурсы";
inline constexpr char16_t kLinksDataSet[] = u"Связи";
inline constexpr char16_t kLinkLineType[] = u"Связь";

// A plan file's image as the document wrote it: runs in file order that
// point into the image's own head and into the storage it was built in,
// which this object holds. Moving it keeps the runs valid.
class PlanImage {
public:
    const std::vector<kv::ImageRun>& Runs() const { return m_runs; }
    // The image in one vector.
    std::vector<uint8_t> Bytes() const;

private:
    friend class PlanSession;
    kv::ComPtr<IStorage> m_root;
    std::vector<uint8_t> m_head;
    std::vector<kv::ImageRun> m_runs;
};

class PlanSession {
public:
    explicit PlanSession(Progress* progress = nullptr);
    ~PlanSession();
    PlanSession(const PlanSession&) = delete;
    PlanSession& operator=(const PlanSession&) = delete;

    // A new plan with one plan form, the project calendar and the start.
    void CreateNew(const SYSTEMTIME& start);
    // Errors: kExitFile for a missing, foreign or damaged file, or one that
    // is not a regular file. The file is read where it lies and kept open
    // while the plan's storage holds it; a file written in place while it
    // is read is read again whole.
    void Open(const std::string& path);
    // The plan file open at `fd` (`size` bytes), read where it lies as Open
    // reads it; a file that changes meanwhile fails the load (kExitFile), it
    // is not read again. For a caller that holds the file still (a command's
    // lock); `path` names it in messages.
    void OpenLocked(int fd, uint64_t size, const std::string& path);
    // A plan file's bytes; `what` names them in messages (empty: a saved state).
    void OpenBytes(const std::vector<uint8_t>& bytes, const std::string& what = {});
    // The same with bytes that the plan's storage then keeps: no copy is made.
    void OpenImage(std::vector<uint8_t>&& bytes, const std::string& what = {});
    // The same with bytes that others keep too (a null pointer reads as no bytes).
    void OpenShared(kv::SharedImage bytes, const std::string& what = {});
    // The plan file's bytes as the document writes them; `what` names the
    // file in messages.
    std::vector<uint8_t> SaveBytes(const std::string& what);
    // The same image in runs, the plan's large streams not copied again.
    // With `placeFd`, the file the image is then written to (PlanFile::
    // BeginPlan): the large streams of the plan as it was opened go straight
    // into it at the places they had in the file opened, and stay there as
    // runs in that file when they keep their places.
    PlanImage SaveImage(const std::string& what, int placeFd = -1);
    // Writes a new plan file (over an old one, whose undo history goes); see PlanFile.
    void Save(const std::string& path);

    // Delivers every pending change: the recalc modules do the rest.
    void Recalculate();

    IQMDocument* Document() const { return m_doc.Get(); }
    ITypeManager2* Types() const { return m_types.Get(); }
    IForm* Form() const { return m_form.Get(); }
    IMaster* Master() const { return m_master.Get(); }
    ILine* Jobs() const { return m_jobs.Get(); }
    ILine* Links() const { return m_links.Get(); }
    IEventService* Events() const { return m_events.Get(); }
    // The open views' states ("Views" of the plan file, host/FORMATS.md),
    // in memory: read with the plan, written back with it when not empty.
    IStorage* ViewStates();

    kv::ComPtr<_IData> FormProperty(std::u16string_view name) const;
    // Job lines in the data set's order (groups and their jobs).
    std::vector<kv::ComPtr<ILine>> JobLines() const;
    std::vector<kv::ComPtr<ILine>> LinkLines() const;
    // True when the job has jobs of its own.
    static bool IsGroup(ILine* job);

private:
    // Lets go of the document and everything found in it.
    void Release() noexcept;
    void CreateDocument();
    void LoadFrom(IStorage* root, const std::string& what, uint64_t bytes);
    void FindPlanParts(const std::string& what);
    // Asks the plan's recalculation for its finishing steps once, without a
    // new schedule: values the file does not keep are derived again.
    void PostFinishingSteps();

    Progress* m_progress;
    kv::ComPtr<IQMDocument> m_doc;
    kv::ComPtr<ITypeManager2> m_types;
    kv::ComPtr<IForm> m_form;
    kv::ComPtr<IMaster> m_master;
    kv::ComPtr<ILine> m_jobs;
    kv::ComPtr<ILine> m_links;
    kv::ComPtr<IEventService> m_events;
    kv::ComPtr<IEventSink> m_sink;
    kv::ComPtr<IStorage> m_viewStates;
    // The large streams of the plan file opened where it lies, and their places there.
    std::vector<kv::StreamPlace> m_places;
};

}  // namespace korvelt

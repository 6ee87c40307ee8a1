/*
 * Finds out once, in the constructor, how far the fields lie from the address handed over, and
 * applies the same offset to the source block. Shifted reads m_shift while m_fields is being
 * initialised, so m_shift must stay declared first.
 */
#include "BlobControl.h"

namespace dbfilters {

namespace {

bool IsSameFunction(ControlCallback field, FilterFunction self) noexcept
{
    return AsFilter(field) == self;
}

}  // namespace

CBlobControl::CBlobControl(isc_blob_ctl* passed, FilterFunction self) noexcept
    : m_shift(IsSameFunction(passed->ctl_source, self) ? 0 : sizeof(void*)), m_fields(Shifted(passed))
{
}

isc_blob_ctl* CBlobControl::Shifted(isc_blob_ctl* passed) const noexcept
{
    // Null has to stay null, as an added shift would hide it from CallSource's test.
    if (passed == nullptr)
        return nullptr;
    return reinterpret_cast<isc_blob_ctl*>(reinterpret_cast<char*>(passed) + m_shift);
}

isc_blob_ctl* CBlobControl::SourceFields() const noexcept
{
    return Shifted(m_fields->ctl_source_handle);
}

ISC_STATUS CBlobControl::CallSource(short action, ISC_STATUS missingSource) const noexcept
{
    isc_blob_ctl* source = SourceFields();
    if (source == nullptr || source->ctl_source == nullptr)
        return missingSource;
    return AsFilter(source->ctl_source)(action, m_fields->ctl_source_handle);
}

}  // namespace dbfilters

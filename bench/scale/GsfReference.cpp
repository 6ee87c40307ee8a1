/*
 * Times libgsf on a compound file: GsfReadSeconds opens it, ReadAll walks the tree recursively,
 * and the bytes land in one shared buffer where each piece overwrites the last. Only the reading
 * matters, so nothing is kept.
 */
#include "GsfReference.h"
#include "ThreadClock.h"

#include <gsf/gsf.h>

#include <stdexcept>
#include <vector>

namespace scalebench {

namespace {

// Reads every stream below `dir` whole into `buffer`, storages depth first.
void ReadAll(GsfInfile* dir, std::vector<guint8>& buffer)
{
    const int count = gsf_infile_num_children(dir);
    for (int i = 0; i < count; ++i) {
        GsfInput* child = gsf_infile_child_by_index(dir, i);
        if (!child)
            throw std::runtime_error("libgsf cannot open an entry of the plan file");
        // The type alone does not tell a storage from a stream; libgsf reports a negative child
        // count for an entry that cannot have children.
        if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
            ReadAll(GSF_INFILE(child), buffer);
        } else {
            gsf_off_t left = gsf_input_size(child);
            while (left > 0) {
                // With the 65536-byte buffer, a stream of 150000 bytes is read as 65536, 65536 and
                // 18928.
                const size_t piece = size_t(std::min<gsf_off_t>(left, gsf_off_t(buffer.size())));
                if (!gsf_input_read(child, piece, buffer.data())) {
                    g_object_unref(child);
                    throw std::runtime_error("libgsf cannot read a stream of the plan file");
                }
                left -= gsf_off_t(piece);
            }
        }
        g_object_unref(child);
    }
}

}  // namespace

double GsfReadSeconds(const std::string& planPath)
{
    // Initialisation runs once per process and before the clock starts, so it is not in the
    // figure.
    static const bool initialised = (gsf_init(), true);
    (void)initialised;
    const double t0 = ThreadSeconds();
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(planPath.c_str(), &error);
    if (!input) {
        if (error)
            g_error_free(error);
        throw std::runtime_error("libgsf cannot open " + planPath);
    }
    GsfInfile* file = gsf_infile_msole_new(input, &error);
    // The compound file holds its own reference to the input, so this one can go whether or not
    // opening succeeded.
    g_object_unref(input);
    if (!file) {
        if (error)
            g_error_free(error);
        throw std::runtime_error("libgsf does not read " + planPath + " as a compound file");
    }
    std::vector<guint8> buffer(1 << 16);
    try {
        ReadAll(file, buffer);
    } catch (...) {
        g_object_unref(file);
        throw;
    }
    g_object_unref(file);
    return ThreadSeconds() - t0;
}

}  // namespace scalebench

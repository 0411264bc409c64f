#pragma once
// Stateless helpers that the node bodies of both processes share: the guard that a needed file
// is there, the tolerance test, a matrix with its inverse, the bits of a list of identifiers,
// the elapsed-time text, and the loaders of the two configuration inputs.

#include "zano_array.hpp"
#include "zano_geometry.hpp"
#include "zano_runtime.hpp"
#include "zano_serialization.hpp"
#include "zano_string.hpp"

#include <cstdint>

namespace QORAL {

class ConsistencyProc {
public:
    // Returns only when path names an existing entry that is not a folder. Otherwise prints an
    // empty PRINT line and the ERROR line "missing file : " with the path, or "<path> : <reason>"
    // where the system refuses to look (a folder on the way that cannot be searched), then
    // fails. Every call asks the file system: a file removed during a run fails the checks after
    // it.
    static void check_file_existance(const ZANO::String<char> &path);

    // Returns only when folder is an existing folder. Otherwise prints the ERROR line "<folder> :
    // the scene folder is missing", or "<folder without its last separator> : not a folder" where
    // a file stands in its place, then fails: a scene that is not there is not read as empty.
    static void check_scene_folder(const ZANO::String<char> &folder);

    // |x| < 1e-9; a NaN fails.
    static bool near_zero(const double &x);

    // {m, m.inverse ()}; a matrix without an inverse fails as the inverse does.
    static ZANO::Array<ZANO::Matrix<double>, ZANO::ARGC<2>> matrix_and_inverse(const ZANO::Matrix<double> &m);

    // Sets the bit that mapping gives for each identifier of items. An element that is not a
    // whole integer reads as -1 and is looked up like any other; identifiers without an entry,
    // or mapped to -1, are skipped. A mapped bit outside group fails, keeping the bits set so far.
    static void compute_read_array_from_json(const ZANO::Array<ZANO::JsonParser, ZANO::ARGC<-2>> &items,
                                             const ZANO::Set<std::int64_t, ZANO::ARGC<-2>> &mapping,
                                             ZANO::BitSet<ZANO::ARGC<-2>> &group);

    // "1h:2m:5.042s", or "2m:5.042s" under an hour: the time from begin to end.
    static ZANO::String<char> build_time_cost_string(const ZANO::TimePoint &begin,
                                                     const ZANO::TimePoint &end);

    // "data.json" of folder (which ends in a separator), or the null document when there is no
    // such file. A file that cannot be read or parsed fails, and so does one the system hides,
    // named with its reason.
    static ZANO::JsonParser load_data_json(const ZANO::String<char> &folder);

    // "setting.xml" of folder, of the current folder and of the executable's folder, each file
    // read once, merged in this order so the earliest folder's setting wins. The result's root
    // holds the joined "_Vexlo" element. Absent files are skipped silently, and so is the
    // current folder where it cannot be read (removed); unreadable files, those the system hides
    // included, with a WARN line. A merge of elements whose classes disagree fails.
    static ZANO::XmlParser load_Vexlo_setting_xml(const ZANO::String<char> &folder);
};

} // namespace QORAL

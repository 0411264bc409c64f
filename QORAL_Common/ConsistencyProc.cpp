#include "ConsistencyProc.hpp"

#include "ConsoleProc.hpp"

#include "zano_debugger.hpp"
#include "zano_filesystem.hpp"
#include "zano_math.hpp"
#include "zano_stream.hpp"

#include <cstdint>

namespace QORAL {

using namespace ZANO;

void ConsistencyProc::check_file_existance(const String<char> &path) {
    if (FileSystemProc::find_file(path))
        return;
    // A file the system hides (in a folder the user cannot search) is named with its reason:
    // "missing" would send the user looking for what may be there.
    const char *const refusal = FileSystemProc::find_refusal(path);
    ConsoleProc::with_console([&path, refusal](ConsoleService &console) {
        console.print();
        if (refusal != nullptr)
            console.error(path, " : ", String<char>(refusal));
        else
            console.error("missing file : ", path);
    });
    dynamic_assert(false);
}

void ConsistencyProc::check_scene_folder(const String<char> &folder) {
    const bool scene_folder_found = FileSystemProc::find_directory(folder);
    if (!scene_folder_found) {
        // An entry that is there but is no folder is named as it is, without the separator of a
        // folder's path: "missing" would send the user looking for what exists. So would a
        // folder the system hides (a parent the user cannot search): its reason is said.
        const String<char> entry = FileSystemProc::path_folder(folder);
        const char *const refusal = FileSystemProc::find_refusal(folder);
        if (!entry.empty() && FileSystemProc::find_file(entry))
            ConsoleProc::error(entry, " : not a folder");
        else if (refusal != nullptr)
            ConsoleProc::error(folder, " : ", String<char>(refusal));
        else
            ConsoleProc::error(folder, " : the scene folder is missing");
    }
    dynamic_assert(scene_folder_found);
}

bool ConsistencyProc::near_zero(const double &x) { return MathProc::abs(x) < 1e-9; }

Array<Matrix<double>, ARGC<2>> ConsistencyProc::matrix_and_inverse(const Matrix<double> &m) {
    return {m, m.inverse()};
}

void ConsistencyProc::compute_read_array_from_json(const Array<JsonParser, ARGC<-2>> &items,
                                                   const Set<std::int64_t, ARGC<-2>> &mapping,
                                                   BitSet<ARGC<-2>> &group) {
    for (const JsonParser &item : items) {
        const std::int64_t id = item.value<std::int64_t>(VAR_NONE);
        const std::int64_t ix = mapping.map(id);
        if (ix == VAR_NONE)
            continue;
        dynamic_assert(ix >= 0 && ix < group.size ());
        group.get(ix) = true;
    }
}

String<char> ConsistencyProc::build_time_cost_string(const TimePoint &begin, const TimePoint &end) {
    String<char> ret(64);
    TextWriter<char> writer(ret.raw());
    const Duration elapsed = end.sub(begin);
    const std::int64_t h = elapsed.hours();
    const std::int64_t m = elapsed.minutes() % 60;
    const std::int64_t s = elapsed.seconds() % 60;
    const std::int64_t q = elapsed.milliseconds() % 1000;
    if (h != 0) {
        writer.write(h);
        writer.write(Plain<char>("h:"));
    }
    writer.write(m);
    writer.write(Plain<char>("m:"));
    writer.write(s);
    writer.write('.');
    writer.write(std::int64_t(q / 100));
    writer.write(std::int64_t(q % 100 / 10));
    writer.write(std::int64_t(q % 10));
    writer.write('s');
    writer.write(EOS);
    return ret;
}

// Only a data.json that is not there reads as empty. One the system hides (in a scene folder the
// user cannot search) fails in the loader with the system's reason: taken for missing, it would
// end the split in "bad 'split_type'".
JsonParser ConsistencyProc::load_data_json(const String<char> &folder) {
    return JsonParser::load_file(folder + String<char>("data.json"));
}

namespace {
// The setting file of the current folder, or an empty text where the current folder cannot be
// read (removed while the process stood in it): such a folder holds no setting file, as one
// without any, and nothing is said.
String<char> current_setting_file(const String<char> &name) {
    if (FileSystemProc::current_folder_refusal() != nullptr)
        return String<char>();
    return FileSystemProc::working_path() + name;
}
} // namespace

XmlParser ConsistencyProc::load_Vexlo_setting_xml(const String<char> &folder) {
    const String<char> name("setting.xml");
    const String<char> paths[3] = {folder + name, current_setting_file(name),
                                   GlobalRuntime::static_executable_folder() + name};
    Array<XmlParser, ARGC<-2>> slots(3);
    for (std::int64_t ix = 0; ix < 3; ix++) {
        // A file already read under another name, or through another link, counts once.
        _CALL_TRY_(
            [&] {
                if (paths[ix].empty())
                    return;
                for (std::int64_t iy = 0; iy < ix; iy++)
                    if (!paths[iy].empty() && FileSystemProc::identical_file(paths[ix], paths[iy]))
                        return;
                slots[ix] = XmlParser::load_setting_file(paths[ix]).child(String<STRU8>("_Vexlo"));
            },
            [&] { slots[ix] = XmlParser(); });
    }
    return XmlParser(slots);
}

} // namespace QORAL

/*
 * Carries a scene's panoramas from the vision text to the list files of later stages. The reader
 * fills the list, the list gives one image pair per panorama, the pairs give one existence bit
 * each, and the writer puts out the entries whose bit is set, or all of them when no bits are
 * passed. The list position ties these steps together: entry i, pair i and bit i mean the same
 * panorama. So the list must be complete before the pairs are made, and must not be reordered or
 * shortened until the list file is written.
 */
#include "SplitProcess_Skybox.hpp"
// The vision reader, the panoramas' image pairs and the skybox list.

namespace QORAL {

using ZANO::Array;
using ZANO::BitSet;
using ZANO::FileSystemProc;
using ZANO::JsonParser;
using ZANO::String;
using ZANO::StringProc;

using ZANO::operator""_u8;

void SkyboxProc::read_vision(const String<char> &working_path, PANORAMAS &mPanorama1,
                             ZANO::Set<std::int64_t> &mIdMappingSet1,
                             ZANO::Set<std::int64_t> &mIdMappingSet2) {
    ConsoleProc::info("CON_mPanorama_mExtrasVisionTxt");
    const String<char> file = String<char>::make(working_path, "extras/vision.txt");
    // Loaded as bytes first: a scene that names a vision file it lacks must not pass for an empty one.
    const JsonParser root = JsonParser::parse_file(FileSystemProc::load_file(file).raw(), file);
    const Array<JsonParser> entries = root.child("sweepLocations"_u8).list();
    const std::int64_t n = entries.length();
    // Assigning a fresh list drops whatever the caller's list held; with no entries the loop is
    // skipped and the list stays empty.
    mPanorama1 = PANORAMAS(n);
    for (std::int64_t i = 0; i < n; i++) {
        const JsonParser &entry = entries[i];
        // The id is only checked for its sign and then dropped; a missing one falls back to the
        // entry's position. An entry with id 57 in first place is still written with id 0.
        const std::int64_t r5x = entry.child("id"_u8).value(i);
        dynamic_assert(r5x >= 0);
        const std::int64_t ix = mPanorama1.insert();
        NDS_mPanorama &panorama = mPanorama1[ix];
        panorama.mName = entry.child("uuid"_u8).value(TEXT());
        dynamic_assert(!mPanorama1[ix].mName.empty ());
        // The uuid names the panorama's image file: it may not reach out of "extras/images/".
        FileSystemProc::check_inner_name(file, panorama.mName);
        // A missing group or subgroup becomes 0, which passes the checks below; only an explicit
        // negative value fails.
        const std::int64_t r6x = entry.child("group"_u8).value(std::int64_t(0));
        const std::int64_t r7x = entry.child("subgroup"_u8).value(std::int64_t(0));
        dynamic_assert(r6x >= 0);
        dynamic_assert(r7x >= 0);
        panorama.mGroup = r6x;
        panorama.mSubgroup = r7x;
        // The device is the entry's position in the file, so no two panoramas read here share one.
        panorama.mDevice = i;
        panorama.mSubdevice = 0;
        // The room is taken unchecked, so a negative number reaches the written list.
        panorama.mRoom = entry.child("room"_u8).value(std::int64_t(0));
    }
    mIdMappingSet1 = ZANO::Set<std::int64_t>();
    mIdMappingSet2 = ZANO::Set<std::int64_t>();
    mPanorama1.remap();
}

SkyboxProc::FILE_PAIRS SkyboxProc::panorama_pairs(const String<char> &working_path,
                                                  const PANORAMAS &panoramas) {
    FILE_PAIRS ret(panoramas.length());
    for (std::int64_t i = 0; i < panoramas.length(); i++) {
        const TEXT &name = panoramas[i].mName;
        ret[i] = ImageCopyProc::image_pair(
            working_path, name,
            String<char>::make("extras/images/", StringProc::cvt_ws_as(StringProc::cvt_u8s_uws(name)),
                               ".jpg"));
    }
    return ret;
}

BitSet<> SkyboxProc::existing_sources(const FILE_PAIRS &pairs) {
    BitSet<> ret(pairs.length());
    // Slot 1 of a pair is the source under "extras/images/"; slot 0 is the copy's target.
    for (std::int64_t i = 0; i < pairs.length(); i++)
        ret.get(i) = FileSystemProc::find_file_or_refuse(pairs[i][1]);
    return ret;
}

void SkyboxProc::write_skybox_json(const String<char> &working_path, std::int64_t buffer_size,
                                   const PANORAMAS &panoramas, const BitSet<> &exist) {
    // The address is never null, so an empty set lists nothing rather than everything.
    write_list(working_path, buffer_size, panoramas, &exist, "caches/skybox.json");
}

void SkyboxProc::write_panorama_list(const String<char> &working_path, std::int64_t buffer_size,
                                     const PANORAMAS &panoramas, const ZANO::Plain<char> &file) {
    write_list(working_path, buffer_size, panoramas, nullptr, file);
}

void SkyboxProc::write_list(const String<char> &working_path, std::int64_t buffer_size,
                            const PANORAMAS &panoramas, const BitSet<> *exist,
                            const ZANO::Plain<char> &file) {
    TaskFileWriter writer(buffer_size);
    writer.open_array("sweepLocations");
    for (std::int64_t i = 0; i < panoramas.length(); i++) {
        // A scene without source images has no pairs, so no bits: none of its images exists.
        if (exist != nullptr && (i >= exist->size() || !exist->get(i)))
            continue;
        const NDS_mPanorama &panorama = panoramas[i];
        writer.open_element();
        // The id is the list position, not a count of written entries: with bits 1, 0, 1 the file
        // holds ids 0 and 2.
        writer.integer_member("id", i);
        writer.text_member("uuid", panorama.mName);
        writer.key("pose");
        writer.null();
        writer.integer_member("group", panorama.mGroup);
        writer.integer_member("subgroup", panorama.mSubgroup);
        writer.integer_member("device", panorama.mDevice);
        writer.integer_member("subdevice", panorama.mSubdevice);
        writer.integer_member("room", panorama.mRoom);
        // No panorama's visibility is known here: the empty list, on the key's line.
        writer.compact_reals("visibles", nullptr, 0);
        writer.close_object();
    }
    writer.close_array();
    writer.save(String<char>::make(working_path, file));
}

} // namespace QORAL

#include "SplitProcess_Panoramic.hpp"
// The task-file layout, the capture description and the bodies of the panoramic variants that
// need no record type of their own; the templates over the records are in the header.

#include "zano_images.hpp"

namespace QORAL {

using ZANO::ARGC;
using ZANO::Array;
using ZANO::FileSystemProc;
using ZANO::JsonParser;
using ZANO::Plain;
using ZANO::String;
using ZANO::StringProc;
using ZANO::STRU8;
using ZANO::VAR_NONE;

using ZANO::operator""_u8;

// ---------------------------------------------------------------------------------------------
// The task-file layout

TaskFileWriter::TaskFileWriter(const std::int64_t &capacity)
    : mWriter(capacity), mRepeater(ZANO::AutoRef<ZANO::TextRepeater<STRU8>>::make("\t"_u8, ","_u8)) {
    mWriter.write("{"_u8);
    mRepeater.to().lock();
}

void TaskFileWriter::item() { mWriter << mRepeater.to(); }

void TaskFileWriter::units(const Plain<char> &piece) {
    for (std::int64_t i = 0; i < piece.size(); i++)
        mWriter.write(STRU8(piece.self()[i]));
}

void TaskFileWriter::key(const Plain<char> &key) {
    item();
    mWriter.write(STRU8('"'));
    units(key);
    mWriter.write("\":"_u8);
}

void TaskFileWriter::key(const Plain<char> &stem, const std::int64_t &number) {
    item();
    mWriter.write(STRU8('"'));
    units(stem);
    mWriter.write(number);
    mWriter.write("\":"_u8);
}

void TaskFileWriter::text(const String<STRU8> &value) {
    ZANO::SerializationProc::write_json_string(mWriter, ZANO::PhanRef<const String<STRU8>>(value));
}

void TaskFileWriter::integer(const std::int64_t &value) { mWriter.write(value); }

void TaskFileWriter::boolean(const bool &value) { mWriter << value; }

void TaskFileWriter::null() { mWriter.write("null"_u8); }

void TaskFileWriter::text_member(const Plain<char> &key, const String<STRU8> &value) {
    this->key(key);
    text(value);
}

void TaskFileWriter::integer_member(const Plain<char> &key, const std::int64_t &value) {
    this->key(key);
    integer(value);
}

void TaskFileWriter::boolean_member(const Plain<char> &key, const bool &value) {
    this->key(key);
    boolean(value);
}

void TaskFileWriter::open_object(const Plain<char> &key) {
    this->key(key);
    mWriter.write(STRU8('{'));
    mRepeater.to().lock();
}

void TaskFileWriter::open_array(const Plain<char> &key) {
    this->key(key);
    mWriter.write(STRU8('['));
    mRepeater.to().lock();
}

void TaskFileWriter::open_element() {
    item();
    mWriter.write(STRU8('{'));
    mRepeater.to().lock();
}

void TaskFileWriter::close_object() {
    mRepeater.to().unlock();
    item();
    mWriter.write(STRU8('}'));
}

void TaskFileWriter::close_array() {
    mRepeater.to().unlock();
    item();
    mWriter.write(STRU8(']'));
}

// The repeater keeps levels deeper than its flat depth on one line; the first item after them
// brings line breaking back without writing anything.
void TaskFileWriter::compact_reals(const Plain<char> &key, const double *const &values,
                                   const std::int64_t &count) {
    ZANO::TextRepeater<STRU8> &repeater = mRepeater.to();
    this->key(key);
    mWriter.write(STRU8('['));
    repeater.mFlatDepth.to() = repeater.mCounter;
    repeater.lock();
    for (std::int64_t i = 0; i < count; i++) {
        item();
        mWriter.write(values[i]);
    }
    repeater.unlock();
    item();
    mWriter.write(STRU8(']'));
}

void TaskFileWriter::line(const Plain<char> &piece) {
    item();
    units(piece);
}

void TaskFileWriter::save(const String<char> &path) {
    close_object();
    FileSystemProc::save_file(path, mWriter.raw());
}

// ---------------------------------------------------------------------------------------------
// The capture description

CaptureDescription::CaptureDescription(const String<char> &working_path)
    : mWorkingPath(working_path), mPath(String<char>::make(working_path, "capture/data.zunth")), mRoot() {
    mRoot = JsonParser(FileSystemProc::load_file(mPath).raw());
}

CaptureDescription::TEXT CaptureDescription::capture_file(const JsonParser &entry,
                                                          const Plain<STRU8> &key) const {
    const TEXT name = entry.child(key).value(TEXT());
    FileSystemProc::check_inner_path(mPath, StringProc::cvt_u8s_as(name));
    return PanoramicProc::join("capture/", name, "");
}

Array<JsonParser> CaptureDescription::window(const JsonParser &list, const std::int64_t &size) {
    const Array<JsonParser> elements = list.list();
    Array<JsonParser> ret(size);
    for (std::int64_t j = 0; j < size && j < elements.length(); j++)
        ret[j] = elements[j];
    return ret;
}

String<char> CaptureDescription::in_working_path(const TEXT &relative) const {
    return mWorkingPath + StringProc::cvt_u8s_as(relative);
}

// ---------------------------------------------------------------------------------------------
// The capture reader

PanoramicProc::TEXT PanoramicProc::CAPTURE_POINT::file(const std::int64_t &j) const {
    return mDescription.capture_file(mImgs.get(j), "name"_u8);
}

std::int64_t PanoramicProc::window_position(const std::int64_t &base, const std::int64_t &step,
                                            const std::int64_t &k) noexcept {
    std::int64_t ret = 0;
    if (base < 0 || __builtin_mul_overflow(step, k, &ret) || __builtin_add_overflow(base, ret, &ret))
        return -1;
    return ret;
}

PanoramicProc::TEXT PanoramicProc::calibration_of(const String<char> &path, const CALIBRATION *const &table,
                                                  const std::int64_t &count) {
    using COLOUR = Array<unsigned char, ARGC<3>>;
    const Array<std::int64_t, ARGC<2>> size = ZANO::Image<COLOUR>::load_data_file_size(path);
    for (std::int64_t i = 0; i < count; i++)
        if (table[i].mCX == size[0] && table[i].mCY == size[1])
            return TEXT(table[i].mConfig);
    ConsoleProc::error("bad resolution : ", path);
    dynamic_assert(false);
    return TEXT();
}

std::int64_t PanoramicProc::read_point_key(const JsonParser &point,
                                           ZANO::ArrayList<Array<std::int64_t, ARGC<2>>> &index,
                                           ZANO::Set<TEXT> &names, const std::int64_t &ix) {
    const std::int64_t r8x = point.child("index"_u8).value(std::int64_t(VAR_NONE));
    dynamic_assert(r8x != VAR_NONE);
    const TEXT r9x = point.child("name"_u8).value(TEXT());
    dynamic_assert(!r9x.empty ());
    const std::int64_t jx = names.find(r9x);
    dynamic_assert(jx == VAR_NONE);
    const std::int64_t pos = index.insert();
    index[pos][0] = ix;
    index[pos][1] = ix + 1;
    names.add(r9x, pos);
    return r8x;
}

PanoramicProc::TEXT PanoramicProc::view_name(const std::int64_t &index, const std::int64_t &offset) {
    std::int64_t r1x = 0;
    const bool next_view_fits = !__builtin_add_overflow(index, offset, &r1x);
    dynamic_assert(next_view_fits);
    return join("", TEXT::make(r1x), "");
}

PanoramicProc::TEXT PanoramicProc::join(const Plain<char> &prefix, const TEXT &text,
                                        const Plain<char> &suffix) {
    return TEXT(prefix) + text + TEXT(suffix);
}

void PanoramicProc::read_pose(const JsonParser &point, PANORAMA_VIEW &view) {
    const Plain<STRU8> axes[] = {"x"_u8, "y"_u8, "z"_u8};
    const JsonParser pos = point.child("pos"_u8);
    const JsonParser euler = point.child("euler"_u8);
    for (std::int64_t k = 0; k < 3; k++) {
        view.mPos[k] = pos.child(axes[k]).value(0.0);
        view.mEuler[k] = euler.child(axes[k]).value(0.0);
    }
    view.mRoom = point.child("room"_u8).value(std::int64_t(-1));
}

Array<double, ARGC<3>> PanoramicProc::read_gain(const JsonParser &point) {
    const JsonParser awb = point.child("awb"_u8);
    return Array<double, ARGC<3>>{awb.child("Rgain"_u8).value(1.0), awb.child("Ggain"_u8).value(1.0),
                                  awb.child("Bgain"_u8).value(1.0)};
}

Array<JsonParser> PanoramicProc::list_of(const JsonParser &root, const Plain<STRU8> &key) {
    return root.child(key).list();
}

// ---------------------------------------------------------------------------------------------
// The bodies

void PanoramicProc::check_capture_file(const String<char> &working_path, const TEXT &relative) {
    // Joined to size: a scene of thousands of points checks tens of thousands of paths.
    ConsistencyProc::check_file_existance(working_path + StringProc::cvt_u8s_as(relative));
}

void PanoramicProc::write_floor_entry(TaskFileWriter &writer, const std::int64_t &id,
                                      const std::int64_t &subgroup, const TEXT &name) {
    writer.open_element();
    writer.integer_member("id", id);
    writer.integer_member("subgroup", subgroup);
    writer.text_member("name", name);
    writer.close_object();
}

// The group of a capture without floors, in the form the floor stage has always been given it:
// a blank after each colon.
void PanoramicProc::write_default_floor(TaskFileWriter &writer) {
    writer.open_element();
    writer.line("\"id\": 0");
    writer.line("\"subgroup\": 0");
    writer.line("\"name\": \"floor_0\"");
    writer.close_object();
}

} // namespace QORAL

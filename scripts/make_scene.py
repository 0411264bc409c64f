#!/usr/bin/env python3
"""Makes a scene a split variant takes: data.json, project.json and a capture folder
with its description (capture/data.zunth), images, calibration files, videos, motion-sensor
texts and the reconstruction and parameter files the split copies; for the skybox types a
vision file (extras/vision.txt) and its panorama images (extras/images/).

    scripts/make_scene.py --type 12 --points 3 OUT
    scripts/make_scene.py --type 7 --mode 2 --points 1 OUT
    scripts/make_scene.py --type 12 --points 1000 --first-size 5472x3648 OUT
    scripts/make_scene.py --type 12 --points 1 --first-size 2592x1944 --first-bmp OUT
    scripts/make_scene.py --type 14 --points 3 --high OUT
    scripts/make_scene.py --type 16 --points 3 OUT
    scripts/make_scene.py --type 29 OUT
    scripts/make_scene.py --type 20 --points 3 --max-depth-dist 100 OUT

A depth scene (a type of DEPTH_TYPES) gives each point a raw image, a 16-bit grey PNG depth map and
an 8-bit grey PNG intensity image of the panorama size (4096x2048 with --high and
"maxDepthDist" 100, else 2048x1024 and 50), then its exposures; every other point is an
infrared point, and "data.json" lists image-map kinds whose files the capture holds.
    scripts/make_scene.py --type 8 --panoramas 1000 --panorama-size 8192x4096 OUT
    scripts/make_scene.py --type 17 --points 2 OUT
    scripts/make_scene.py --type 18 --points 3 --second-vision 1 OUT
    scripts/make_scene.py --type 18 --points 5 --unicode-ids OUT

Point-cloud scenes (POINT_CLOUD_TYPES) give every point a 16-bit PNG depth map beside its images;
the single-floor scenes (NO_CAPTURE_TYPES) have only data.json and project.json. Depth scenes
without image maps (PLAIN_DEPTH_TYPES) give every point a 16-bit PNG depth map and an 8-bit PNG
intensity image after its raw image, of the size the capture's "maxDepthDist" asks for.

Every image is a real baseline JPEG of one grey level. The first source of each point's first
view, the one image the split opens, has a size of the variant's calibration table (points take
the table's sizes in turn, or --first-size for all); with --first-format it is a file the split
decodes whole (a 24-bit, grey or 32-bit BMP, a PGM, a grey TIFF or a grey PFM; --first-bmp is
--first-format bmp), and with --depth-format pgm the depth maps of the depth types are 16-bit
PGM files, whose size the split also finds only by decoding. The others are small
(--image-size), since the split only checks that they exist. The output is the same on every run.
"""

import argparse
import functools
import json
import os
import struct
import sys
import zlib

# The calibration tables: the first sources' sizes, in the order the points take them.
FIRST_SIZES = {1: [(4608, 3456), (2304, 1728)], 7: [(4608, 3456), (2304, 1728)],
               12: [(5472, 3648), (2592, 1944)], 26: [(5472, 3648), (2592, 1944)]}
CALIBRATION_FILES = {1: ["Up.xml", "Up2.xml", "Down.xml"], 7: ["Up.xml", "Up2.xml", "Down.xml"],
                     12: ["Up.txt", "Down.txt"], 26: ["Up.txt", "Down.txt"]}
# The types whose capture made its own images and reconstruction, and the skybox types.
RECONSTRUCTED_TYPES = [2, 3]
SKYBOX_TYPES = [8, 28]

# Depth captures: the calibration table of variant 12, and the kinds of image maps of data.json
# (a kind with only "from_ai" and one with no flag are listed too; the split copies neither).
DEPTH_TYPES = (14, 22)
FIRST_SIZES.update({t: FIRST_SIZES[12] for t in DEPTH_TYPES})
CALIBRATION_FILES.update({t: CALIBRATION_FILES[12] for t in DEPTH_TYPES})
IMAGEMAP_TYPES = [{"property": "normal", "filetype": "png", "from_cap": True, "from_ai": False},
                  {"property": "semantic", "filetype": "png", "from_cap": False, "from_ai": True},
                  {"property": "unused", "filetype": "png"}]


@functools.lru_cache(maxsize=None)
def grey_png(cx, cy, bits, value, noise=False):
    """A grey PNG of 8 or 16 bits per pixel at value; with noise, every byte of a pixel follows
    a pattern that shifts from row to row, so the file keeps some hundred KB."""
    row_bytes = cx * bits // 8
    if noise:
        seed = bytearray((i * 2654435761 >> 13) & 0xFF for i in range(row_bytes + 4093))
        rows = b"".join(b"\x00" + bytes(seed[(y * 31) % 4093:(y * 31) % 4093 + row_bytes]) for y in range(cy))
    else:
        sample = struct.pack(">H", value) if bits == 16 else bytes([value & 0xFF])
        rows = (b"\x00" + sample * cx) * cy

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    ihdr = struct.pack(">IIBBBBB", cx, cy, bits, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(rows, 1 if noise else 9)) +
            chunk(b"IEND", b""))


# Point-cloud captures (one view and one 16-bit depth map per point) and the fixed single-floor
# scenes, which come without a capture.
POINT_CLOUD_TYPES = (16, 25)
NO_CAPTURE_TYPES = (29, 30)
for _type in POINT_CLOUD_TYPES:
    FIRST_SIZES[_type] = [(5472, 3648), (2592, 1944)]
    CALIBRATION_FILES[_type] = ["Up.txt", "Down.txt"]
for _type in NO_CAPTURE_TYPES:
    FIRST_SIZES[_type] = []
    CALIBRATION_FILES[_type] = []

# Depth captures without image maps: one view per point, a depth map and an intensity image after
# the raw image, of the size "maxDepthDist" asks for (100: 4096x2048, 50: 2048x1024, any other:
# --depth-size).
PLAIN_DEPTH_TYPES = (20, 27)
DEPTH_SIZES = {100.0: (4096, 2048), 50.0: (2048, 1024)}
for _type in PLAIN_DEPTH_TYPES:
    FIRST_SIZES[_type] = [(5472, 3648), (2592, 1944)]
    CALIBRATION_FILES[_type] = ["Up.txt", "Down.txt"]


def grey_jpeg(cx, cy, level):
    """A baseline JPEG of one grey component at 128 + level (level in -127..127): a DC quantizer
    of 8 and two Huffman tables of one and two codes, so the first 8x8 block holds the level and
    every later one the two bits "no change, end of block"."""
    def u16(v):
        return bytes([(v >> 8) & 0xFF, v & 0xFF])

    magnitude = abs(level)
    category = magnitude.bit_length()
    out = bytearray(b"\xFF\xD8")
    out += b"\xFF\xDB" + u16(67) + b"\x00" + bytes([8]) + bytes([1] * 63)
    out += b"\xFF\xC0" + u16(11) + b"\x08" + u16(cy) + u16(cx) + b"\x01\x01\x11\x00"
    out += b"\xFF\xC4" + u16(21) + b"\x00" + b"\x01\x01" + bytes(14) + bytes([0, category if category else 1])
    out += b"\xFF\xC4" + u16(20) + b"\x10" + b"\x01" + bytes(15) + b"\x00"
    out += b"\xFF\xDA" + u16(8) + b"\x01\x01\x00\x00\x3F\x00"
    bits = "0" if category == 0 else "10"
    if category:
        value = level if level > 0 else level - 1
        bits += format(value & ((1 << category) - 1), "0%db" % category)
    bits += "0"
    blocks = ((cx + 7) // 8) * ((cy + 7) // 8)
    total = len(bits) + 2 * (blocks - 1)
    nbytes = (total + 7) // 8
    data = bytearray(nbytes)
    head = int(bits + "0" * (8 * ((len(bits) + 7) // 8) - len(bits)), 2).to_bytes((len(bits) + 7) // 8, "big")
    data[:len(head)] = head
    pad = nbytes * 8 - total
    if pad:
        data[-1] |= (1 << pad) - 1
    out += bytes(data).replace(b"\xFF", b"\xFF\x00")
    out += b"\xFF\xD9"
    return bytes(out)


def grey_bmp(cx, cy, value, bits=24):
    """A BMP of one grey value: a format whose size the split finds only by decoding. Of 24 bits
    per pixel; of 8 through a palette of greys, which decodes to one channel; or of 32 with an
    alpha mask in a version 4 header, which decodes to four."""
    if bits == 8:
        row = bytes([value & 0xFF]) * cx + bytes(-cx % 4)
        palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
        masks = b""
    elif bits == 32:
        row = bytes([value & 0xFF] * 3 + [0xFF]) * cx
        palette = b""
        # The masks of red, green, blue and alpha, the "sRGB" colour space and no end points.
        masks = struct.pack("<IIIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, 0x73524742) + bytes(48)
    else:
        row = bytes([value & 0xFF]) * (3 * cx) + bytes(-3 * cx % 4)
        palette = masks = b""
    pixels = row * cy
    compression = 3 if bits == 32 else 0
    colours = 256 if bits == 8 else 0
    info = struct.pack("<IiiHHIIiiII", 40 + len(masks), cx, cy, 1, bits, compression, len(pixels), 2835, 2835,
                       colours, 0) + masks + palette
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(pixels), 0, 0, 14 + len(info)) + info + pixels


@functools.lru_cache(maxsize=None)
def grey_pgm(cx, cy, bits, value):
    """A binary PGM of 8 or 16 bits per pixel at value."""
    sample = struct.pack(">H", value) if bits == 16 else bytes([value & 0xFF])
    return b"P5\n%d %d\n%d\n" % (cx, cy, (1 << bits) - 1) + sample * (cx * cy)


def grey_tiff(cx, cy, value):
    """An uncompressed little-endian TIFF of one 8-bit grey strip at value: the header, one
    directory of nine entries (tag, type: 3 short or 4 long, one value) and the pixels."""
    pixels_at = 8 + 2 + 12 * 9 + 4
    entries = [(256, 4, cx), (257, 4, cy), (258, 3, 8), (259, 3, 1), (262, 3, 1), (273, 4, pixels_at),
               (277, 3, 1), (278, 4, cy), (279, 4, cx * cy)]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, field in entries:
        ifd += struct.pack("<HHII", tag, kind, 1, field)
    return b"II*\x00" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0) + bytes([value & 0xFF]) * (cx * cy)


def grey_pfm(cx, cy, value):
    """A one-channel PFM of little-endian floats at value."""
    return b"Pf\n%d %d\n-1.0\n" % (cx, cy) + struct.pack("<f", float(value)) * (cx * cy)


# The first sources --first-format makes: their file name's ending and their maker (size, value).
FIRST_FORMATS = {
    "bmp": ("bmp", lambda cx, cy, value: grey_bmp(cx, cy, value)),
    "grey-bmp": ("bmp", lambda cx, cy, value: grey_bmp(cx, cy, value, 8)),
    "bmp32": ("bmp", lambda cx, cy, value: grey_bmp(cx, cy, value, 32)),
    "pgm": ("pgm", lambda cx, cy, value: grey_pgm(cx, cy, 8, value)),
    "grey-tiff": ("tif", grey_tiff),
    "pfm": ("pfm", grey_pfm),
}


class Scene:
    def __init__(self, folder, image_size, first_format="jpeg"):
        self.folder = folder
        self.image_size = image_size
        self.first_format = first_format
        self.cache = {}

    def put(self, name, content):
        path = os.path.join(self.folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content if isinstance(content, bytes) else content.encode("utf-8"))

    def jpeg(self, name, size, level, folder="capture/"):
        key = (size, level)
        if key not in self.cache:
            self.cache[key] = grey_jpeg(size[0], size[1], level)
        self.put(folder + name, self.cache[key])

    def png(self, name, size, bits, value, noise=False):
        key = ("png", size, bits, value, noise)
        if key not in self.cache:
            self.cache[key] = grey_png(size[0], size[1], bits, value, noise)
        self.put("capture/" + name, self.cache[key])

    def first_source(self, name, size, level):
        key = (self.first_format, size, level)
        if key not in self.cache:
            self.cache[key] = FIRST_FORMATS[self.first_format][1](size[0], size[1], 128 + level)
        self.put("capture/" + name, self.cache[key])

    def images(self, stem, count, first_size, first=2):
        """count "imgs" entries named stem_<j>.jpg, their files made; entry first at first_size
        (stem_<j>.bmp, .pgm, .tif or .pfm with --first-format)."""
        entries = []
        for j in range(count):
            level = (j * 9) % 200 - 100
            if j == first and self.first_format != "jpeg":
                name = "%s_%02d.%s" % (stem, j, FIRST_FORMATS[self.first_format][0])
                self.first_source(name, first_size, level)
            else:
                name = "%s_%02d.jpg" % (stem, j)
                self.jpeg(name, first_size if j == first else self.image_size, level)
            entries.append({"name": name})
        return entries


def mapped_points(scene, count, first_size, maps, imu):
    """Points of one view each: the raw image, one map per entry of maps (the end of its file name,
    as "depth.png", and the maker of its file for point i), then six sources, each of three
    exposures on every third point (from the second on); a motion-sensor text on each when imu is
    set."""
    points = []
    first = 1 + len(maps)
    for i in range(count):
        size = first_size or FIRST_SIZES[16][i % 2]
        hdr = 1 if i % 3 == 1 else 0
        imgs = scene.images("P%d" % i, first + (18 if hdr else 6), size, first=first)
        for j, (ending, make) in enumerate(maps, 1):
            os.remove(os.path.join(scene.folder, "capture", imgs[j]["name"]))
            imgs[j] = {"name": "P%d_%s" % (i, ending)}
            scene.put("capture/" + imgs[j]["name"], make(i))
        point = {"index": i, "name": "P%d" % i, "hdr": hdr}
        if hdr:
            point["hdrCnt"] = 3
        point["imgs"] = imgs
        point["awb"] = {"Rgain": 1.25, "Ggain": 1.0, "Bgain": 1.5}
        point.update(point_pose(i))
        if imu:
            point["imu"] = imu_text(i)
        points.append(point)
    return points


def point_cloud_points(scene, count, first_size):
    """Points of the point-cloud types (POINT_CLOUD_TYPES): a depth map of 64x32 after the raw
    image."""
    return mapped_points(scene, count, first_size,
                         [("depth.png", lambda i: grey_png(64, 32, 16, 1000 + 37 * i))], False)


def depth_map(cx, cy, value, depth_format, noise=False):
    """A 16-bit depth map at value in --depth-format, which is also its file name's ending."""
    return grey_pgm(cx, cy, 16, value) if depth_format == "pgm" else grey_png(cx, cy, 16, value, noise)


def plain_depth_points(scene, count, first_size, depth_size, depth_format):
    """Points of the depth types without image maps (PLAIN_DEPTH_TYPES): a flat depth map and
    intensity image of depth_size after the raw image, and motion-sensor texts."""
    cx, cy = depth_size
    maps = [("depth." + depth_format, lambda i: depth_map(cx, cy, 1000 + 10 * (i % 4), depth_format)),
            ("intensity.png", lambda i: grey_png(cx, cy, 8, 100 + i % 4))]
    return mapped_points(scene, count, first_size, maps, True)


def imu_text(i):
    return "t=%d.000 ax=0.01 ay=-0.02 az=9.81\r\nt=%d.010 ax=0.02 ay=-0.01 az=9.80\r\n" % (i, i)


def point_pose(i):
    return {"pos": {"x": 1.5 * i, "y": 0.25 * i, "z": 1.6},
            "euler": {"x": 0.0, "y": 0.0, "z": 15.0 * i},
            "room": i // 2}


def panoramic_points(scene, variant, count, first_size):
    """Points of the two-view panoramic variants: every third point (from the second on) has exposures."""
    points = []
    for i in range(count):
        size = first_size or FIRST_SIZES[variant][i % 2]
        hdr = 1 if i % 3 == 1 else 0
        point = {"index": 2 * i, "name": "P%d" % i, "hdr": hdr}
        if variant == 1:
            imgs = scene.images("P%d" % i, 14 if hdr else 10, size)
            if hdr:
                # The raw image of two exposures: 27 units, the second exposure's raw image
                # differing in unit 15.
                raw = "RAW_%05d_0000_1_view00.jpg" % i
                os.remove(os.path.join(scene.folder, "capture", imgs[0]["name"]))
                imgs[0] = {"name": raw}
                scene.jpeg(raw, scene.image_size, 10)
                scene.jpeg(raw[:15] + "2" + raw[16:], scene.image_size, 20)
        else:
            if hdr:
                point["hdrCnt"] = 3
            imgs = scene.images("P%d" % i, 26 if hdr else 14, size)
            point["awb"] = {"Rgain": 1.25, "Ggain": 1.0, "Bgain": 1.5}
        point["imgs"] = imgs
        point.update(point_pose(i))
        point["imu"] = imu_text(i)
        points.append(point)
    return points


def depth_points(scene, args):
    """Points of the depth types with image maps: entry 0 the raw image, 1 the depth map, 2 the intensity
    image, then the exposures (every third point from the second on has three); the image map
    of each listed kind beside the raw image, and an infrared image for each infrared point."""
    size = (4096, 2048) if args.high else (2048, 1024)
    points = []
    for i in range(args.points):
        stem = "D%d" % i
        hdr = 1 if i % 3 == 1 else 0
        first_size = args.first_size or FIRST_SIZES[args.type][i % 2]
        exposures = scene.images(stem, 18 if hdr else 6, first_size, first=0)
        raw = stem + "_raw.jpg"
        scene.jpeg(raw, scene.image_size, 30)
        depth = stem + "_depthmap." + args.depth_format
        scene.put("capture/" + depth,
                  depth_map(size[0], size[1], 1000 + 250 * (i % 4), args.depth_format, args.noise))
        intensity = stem + "_intensity.png"
        scene.png(intensity, size, 8, 64 + 32 * (i % 4), args.noise)
        imgs = [{"name": raw}, {"name": depth}, {"name": intensity}] + exposures
        point = {"index": i, "name": "P%d" % i, "hdr": hdr}
        if hdr:
            point["hdrCnt"] = 3
        point["awb"] = {"Rgain": 1.25, "Ggain": 1.0, "Bgain": 1.5}
        point["imgs"] = imgs
        point["isIrPoint"] = i % 2 == 0 and not args.bare
        point.update(point_pose(i))
        if not args.bare:
            point["imu"] = imu_text(i)
        points.append(point)
        if args.bare:
            continue
        for kind in IMAGEMAP_TYPES:
            if kind.get("from_cap"):
                scene.png("%s_%s.%s" % (stem, kind["property"], kind["filetype"]), (64, 32), 8, 100 + i)
        if point["isIrPoint"]:
            scene.png(stem + "_ir.png", (64, 32), 8, 200)
    return points


def capture_description(scene, args):
    variant = args.type
    first_size = args.first_size
    root = {"name": os.path.basename(os.path.abspath(scene.folder)), "cam": {"type": "pano-%d" % variant},
            "resolution": args.resolution}
    if variant == 7:
        root["calibration"] = args.mode
        points = []
        for i in range(args.points):
            size = first_size or FIRST_SIZES[7][i % 2]
            hdr = 1 if args.mode in (0, 1) and i % 2 == 1 else 0
            points.append({"index": 2 * i, "name": "C%d" % i, "hdr": hdr,
                           "imgs": scene.images("C%d" % i, 14, size)})
        root["points"] = points
        return root
    if variant in POINT_CLOUD_TYPES:
        root["points"] = point_cloud_points(scene, args.points, first_size)
        root["maxDepthDist"] = 50.0
    elif variant in PLAIN_DEPTH_TYPES:
        root["maxDepthDist"] = args.max_depth_dist
        depth_size = args.depth_size or DEPTH_SIZES.get(args.max_depth_dist, (3000, 1500))
        root["points"] = plain_depth_points(scene, args.points, first_size, depth_size, args.depth_format)
    elif variant in DEPTH_TYPES:
        root["maxDepthDist"] = 100 if args.high else 50
        root["points"] = depth_points(scene, args)
    else:
        root["points"] = panoramic_points(scene, variant, args.points, first_size)
    videos = []
    for i in range(0, args.points, 2):
        video = {"pointName": "P%d" % i, "videoName": "P%d.mp4" % i}
        scene.put("capture/P%d.mp4" % i, b"\x00\x00\x00\x18ftypmp42" + bytes(16))
        if variant == 1:
            video["audioName"] = "P%d.aac" % i
            scene.put("capture/P%d.aac" % i, b"\xFF\xF1\x50\x80" + bytes(12))
        videos.append(video)
    root["videoList"] = videos
    root["floor"] = [{"index": 0, "name": "Ground floor"}, {"index": 1, "name": "First floor"}]
    return root


def reconstructed_description(scene, args):
    """Variant 2: each point names its image in capture/images/. Variant 3: each point has an
    index and a name; the split checks capture/images/<index>.jpg and copies the named image,
    so both are made (the same picture under two names)."""
    root = {"name": os.path.basename(os.path.abspath(scene.folder)), "cam": {"type": "pano-%d" % args.type},
            "resolution": args.resolution}
    points = []
    for i in range(args.points):
        level = (i * 37) % 200 - 100
        if args.type == 2:
            point = {"name": "P%d.jpg" % i}
        else:
            point = {"index": 2 * i, "name": "IMG_%04d.jpg" % i, "imu": imu_text(i)}
            scene.jpeg("%d.jpg" % (2 * i), args.image_size, level, "capture/images/")
        scene.jpeg(point["name"], args.image_size, level, "capture/images/")
        point.update(point_pose(i))
        points.append(point)
    root["points"] = points
    root["floor"] = [{"index": 0, "name": "Ground floor"}, {"index": 1, "name": "First floor"}]
    scene.put("capture/result/reconstruction/sfm_data.bin", b"SFM\x00" + bytes(28))
    if args.type == 3:
        scene.put("capture/images/parameters.json", json.dumps({"camera": "pano-3"}) + "\n")
    return root


def panorama_uuid(i):
    return "%08x-5b1e-4c0d-9a7e-%012d" % (0x5b0c0000 + i, i)


def skybox_scene(scene, args):
    """The vision file of --panoramas panoramas and their images in extras/images/, every
    --missing-th left out; for variant 8 with --source capture, a capture description of
    --points points instead. data.json says which the scene has."""
    vision = args.type == 28 or args.source == "vision"
    images = not args.no_source_images
    extras = {"has_vision_txt": vision, "has_source_images": images}
    scene.put("data.json", json.dumps({"split_type": "SPLIT_V%d" % args.type, "skybox_type": "SKYBOX_V5",
                                       "extras": extras}, indent=1) + "\n")
    if vision:
        names = [panorama_uuid(i) for i in range(args.panoramas)]
        locations = [{"id": i, "uuid": names[i], "group": i // 4, "subgroup": i % 2, "room": i // 2,
                      "pose": {"position": [1.5 * i, 0.25 * i, 1.6], "rotation": [0, 0, 0, 1]}}
                     for i in range(args.panoramas)]
        scene.put("extras/vision.txt", json.dumps({"version": 1, "sweepLocations": locations}, indent=1) + "\n")
    else:
        points = []
        for i in range(args.points):
            point = {"index": 2 * i, "name": "P%d" % i, "imu": imu_text(i)}
            point.update(point_pose(i))
            points.append(point)
        scene.put("capture/data.zunth", json.dumps({"name": os.path.basename(os.path.abspath(scene.folder)),
                                                    "points": points}, indent=1) + "\n")
        names = [str(n) for i in range(args.points) for n in (2 * i, 2 * i + 1)]
    if images:
        for i, name in enumerate(names):
            if args.missing and i % args.missing == args.missing - 1:
                continue
            if args.panorama_bytes:
                # A camera picture's size: the same grey picture, padded after its end marker.
                image = grey_jpeg(args.panorama_size[0], args.panorama_size[1], (i * 23) % 200 - 100)
                scene.put("extras/images/" + name + ".jpg", image + bytes(max(0, args.panorama_bytes - len(image))))
            else:
                scene.jpeg(name + ".jpg", args.panorama_size, (i * 23) % 200 - 100, "extras/images/")


# The single-stage variants read no capture: their scenes hold data.json and project.json.
# Variant 17 reads a capture as variant 12 does, without videos or floors, and variant 18 the
# sweep locations of "extras/vision.txt" and "extras/vision2.txt"; both keep only the panoramas
# "extras/image-ROI.json" names.
SINGLE_STAGE_TYPES = [11, 13, 15, 23, 24]
FIRST_SIZES[17] = FIRST_SIZES[12]
CALIBRATION_FILES[17] = CALIBRATION_FILES[12]


# The stems of the identifiers of --unicode-ids, taken in turn: an accented letter, a Chinese name
# (both of which code page 936 holds) and a control character.
UNICODE_STEMS = ["caf\u00e9", "\u5317\u4eac", "ctl\u0001"]


def image_regions(key, names):
    """"extras/image-ROI.json" naming each of names with one rectangle, under key ("images" for
    variant 17, "batch" for 18). Texts beyond ASCII are written as UTF-8, control characters
    escaped."""
    entries = []
    for j, name in enumerate(names):
        entries.append({"panoId": name, "resolution": {"x": 2048, "y": 1024},
                        "rect": [{"x": 64 * j, "y": 32, "width": 256, "height": 128}]})
    return json.dumps({key: entries}, indent=1, ensure_ascii=False) + "\n"


def region_capture_scene(scene, args):
    """Variant 17: points as variant 12's, every view of every other point named in the image
    regions (the first point's two views, the third's, ...), and a name no view has; with
    --unicode-ids also the first view named twice and names of UNICODE_STEMS, which no view has
    (views are named by number)."""
    points = panoramic_points(scene, 17, args.points, args.first_size)
    root = {"name": os.path.basename(os.path.abspath(scene.folder)), "cam": {"type": "pano-17"},
            "resolution": args.resolution, "points": points}
    scene.put("capture/data.zunth", json.dumps(root, indent=1) + "\n")
    for name in CALIBRATION_FILES[17]:
        scene.put("capture/" + name, "calibration of %s\n" % name)
    names = []
    for i in range(0, args.points, 2):
        names += [str(2 * i), str(2 * i + 1)]
    if args.unicode_ids:
        names += names[:1] + UNICODE_STEMS
    scene.put("extras/image-ROI.json", image_regions("images", names + ["unknown"]))


def location_uuid(subgroup, i, unicode_ids):
    """The uuid of location i of a vision file: "sweep-<subgroup>-<i>", with --unicode-ids of
    the stems of UNICODE_STEMS in turn."""
    stem = UNICODE_STEMS[i % len(UNICODE_STEMS)] if unicode_ids else "sweep"
    return "%s-%d-%02d" % (stem, subgroup, i)


def sweep_locations(count, subgroup, first_room, unicode_ids):
    """count sweep locations in a line, each seeing its neighbours."""
    locations = []
    for i in range(count):
        location = {"id": i, "uuid": location_uuid(subgroup, i, unicode_ids),
                    "pose": {"rotation": {"x": 0.0, "y": 0.0, "z": 0.0, "w": 1.0},
                             "translation": {"x": 1.5 * i, "y": 0.0, "z": 1.6}},
                    "group": 0, "subgroup": subgroup,
                    "visibles": [j for j in (i - 1, i + 1) if 0 <= j < count]}
        if first_room is not None:
            location["room"] = first_room + i
        locations.append(location)
    return json.dumps({"sweepLocations": locations}, indent=1, ensure_ascii=False) + "\n"


def region_vision_scene(scene, args):
    """Variant 18: --points locations in "extras/vision.txt", --second-vision in
    "extras/vision2.txt" (none: no such file), and image regions for every other location of each;
    with --unicode-ids the first of them named twice."""
    unicode_ids = args.unicode_ids
    scene.put("extras/vision.txt", sweep_locations(args.points, 0, None, unicode_ids))
    names = [location_uuid(0, i, unicode_ids) for i in range(0, args.points, 2)]
    if args.second_vision > 0:
        scene.put("extras/vision2.txt", sweep_locations(args.second_vision, 1, 1, unicode_ids))
        names += [location_uuid(1, i, unicode_ids) for i in range(0, args.second_vision, 2)]
    if unicode_ids:
        names += names[:1]
    scene.put("extras/image-ROI.json", image_regions("batch", names))


OWN_SCENES = {17: region_capture_scene, 18: region_vision_scene}
OWN_SCENES.update({t: lambda scene, args: None for t in SINGLE_STAGE_TYPES})
TYPES = sorted(set(FIRST_SIZES) | set(RECONSTRUCTED_TYPES) | {6} | set(SKYBOX_TYPES) | set(OWN_SCENES))


def make_scene(args):
    if os.path.exists(args.out) and not args.force:
        sys.exit("error: %s exists (--force writes over it)" % args.out)
    scene = Scene(args.out, args.image_size, "bmp" if args.first_bmp else args.first_format)
    data_json = {"split_type": "SPLIT_V%d" % args.type}
    if args.type in DEPTH_TYPES and not args.bare:
        data_json["imagemap_types"] = IMAGEMAP_TYPES
    scene.put("data.json", json.dumps(data_json, indent=1) + "\n")
    scene.put("project.json", json.dumps({"uuid": "00000000-0000-4000-8000-%012d" % args.type,
                                          "sceneNum": str(args.type), "dataSource": "make_scene",
                                          "create_time": 1747732680}, indent=1) + "\n")
    if args.type in OWN_SCENES:
        OWN_SCENES[args.type](scene, args)
        return
    if args.type == 6:
        return
    if args.type in SKYBOX_TYPES:
        skybox_scene(scene, args)
        return
    if args.type in RECONSTRUCTED_TYPES:
        root = reconstructed_description(scene, args)
        scene.put("capture/data.zunth", json.dumps(root, indent=1) + "\n")
        return
    if args.type in NO_CAPTURE_TYPES:
        return
    root = capture_description(scene, args)
    scene.put("capture/data.zunth", json.dumps(root, indent=1) + "\n")
    for name in CALIBRATION_FILES[args.type]:
        scene.put("capture/" + name, "calibration of %s\n" % name)
    if args.type != 7 and args.type not in POINT_CLOUD_TYPES:
        scene.put("capture/sfm_data.bin", b"SFM\x00" + bytes(28))
        scene.put("capture/parameters.json", json.dumps({"camera": "pano-%d" % args.type}) + "\n")


def size_of(text):
    cx, _, cy = text.partition("x")
    return (int(cx), int(cy))


def types_text(types):
    """The types of a list as the usage names them, "a, b and c"."""
    names = [str(t) for t in sorted(types)]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]


def main():
    depth = types_text(DEPTH_TYPES)
    skybox = types_text(SKYBOX_TYPES)
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("out", help="the scene folder to make")
    parser.add_argument("--type", type=int, choices=TYPES, default=12, help="split variant")
    parser.add_argument("--points", type=int, default=2, help="capture points")
    parser.add_argument("--mode", type=int, choices=[0, 1, 2, 3], default=1,
                        help="variant 7: 0 none, 1 calibration, 2 analysis, 3 shading (2, 3: one point)")
    parser.add_argument("--resolution", default="0", help='the capture\'s "resolution" text')
    parser.add_argument("--first-size", type=size_of, default=None, metavar="WxH",
                        help="the size of every first source (default: the table's sizes in turn)")
    parser.add_argument("--first-bmp", action="store_true", help="--first-format bmp")
    parser.add_argument("--first-format", choices=["jpeg"] + sorted(FIRST_FORMATS), default="jpeg",
                        help="the format of every first source: all but jpeg the split must decode")
    parser.add_argument("--depth-format", choices=["png", "pgm"], default="png",
                        help="types %s: the depth maps' format (pgm: the split must decode them)"
                        % types_text(DEPTH_TYPES + PLAIN_DEPTH_TYPES))
    parser.add_argument("--image-size", type=size_of, default=(320, 240), metavar="WxH",
                        help="the size of every other image")
    parser.add_argument("--max-depth-dist", type=float, default=100.0,
                        help='types %s: the capture\'s "maxDepthDist"' % types_text(PLAIN_DEPTH_TYPES))
    parser.add_argument("--depth-size", type=size_of, default=None, metavar="WxH",
                        help="types %s: the depth maps' size (default: the one maxDepthDist asks for)"
                        % types_text(PLAIN_DEPTH_TYPES))
    parser.add_argument("--high", action="store_true",
                        help="types %s: 4096x2048 maps and maxDepthDist 100 (default 2048x1024, 50)" % depth)
    parser.add_argument("--noise", action="store_true",
                        help="types %s: maps of varying pixels, which do not compress to almost nothing" % depth)
    parser.add_argument("--bare", action="store_true",
                        help="types %s: no image maps, infrared points or motion-sensor texts" % depth)
    parser.add_argument("--panoramas", type=int, default=3, help="types %s: panoramas of the vision file" % skybox)
    parser.add_argument("--panorama-size", type=size_of, default=(512, 256), metavar="WxH",
                        help="types %s: the size of every panorama image" % skybox)
    parser.add_argument("--panorama-bytes", type=int, default=0, metavar="N",
                        help="types %s: pad every panorama image to N bytes" % skybox)
    parser.add_argument("--missing", type=int, default=0, metavar="K",
                        help="types %s: leave out the image of every K-th panorama" % skybox)
    parser.add_argument("--source", choices=["vision", "capture"], default="vision",
                        help="variant 8: the panoramas' source")
    parser.add_argument("--no-source-images", action="store_true",
                        help="types %s: a scene without extras/images/" % skybox)
    parser.add_argument("--second-vision", type=int, default=1, metavar="N",
                        help="variant 18: sweep locations of extras/vision2.txt (0: no such file)")
    parser.add_argument("--unicode-ids", action="store_true",
                        help="types 17 and 18: identifiers with an accented letter, a Chinese name and a "
                        "control character, and one the image regions name twice")
    parser.add_argument("--force", action="store_true", help="write into an existing folder")
    args = parser.parse_args()
    if args.points < 0 or args.panoramas < 0 or args.missing < 0 or (args.type == 7 and args.mode in (2, 3) and args.points != 1):
        parser.error("an analysis or a shading takes exactly one point")
    make_scene(args)


if __name__ == "__main__":
    main()

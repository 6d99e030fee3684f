#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs from the repository's samples and small files of the kind
the tests make: make-seeds.py ROOT OUT [FRAME-SEED-MAKER] (one folder per target under OUT; the
maker, built beside the targets, writes small JPEG streams, a container and a three-file set).
Seeds are rebuilt on every run; the inputs that found faults are kept apart, in fuzz/corpus/."""
import glob
import os
import plistlib
import shutil
import struct
import subprocess
import sys

root, out = sys.argv[1], sys.argv[2]
shutil.rmtree(out, ignore_errors=True)
PREFIX = 8  # the run-time bytes before a parameter block's header


def put(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def plist(value):
    return plistlib.dumps(value, fmt=plistlib.FMT_XML)


def picture_blob(width, height, channels, mode=3):
    """A stored picture: its 32-byte big-endian header, then its pixels."""
    header = struct.pack(">hhIIhhhhHBBff", mode, channels, channels, width * channels, 0, 0, height, width, 1, 1, 1,
                         72.0, 72.0)
    return header + bytes((x * 7) & 0xFF for x in range(width * height * channels))


presets = sorted(glob.glob(os.path.join(root, "samples", "*.qvo")))
blobs = []
for path in presets:
    name = os.path.basename(path)
    data = open(path, "rb").read()
    put("property_list", name, data)
    put("preset", name, data)
    settings = plistlib.loads(data)["QuorvelSettings"]
    blobs.append(settings)
    put("parameter_block", name + ".block", bytes(PREFIX) + settings)
    # The host descriptor's copy starts four bytes into the prefix.
    put("host_descriptor", name + ".frmp", bytes([0]) + bytes(PREFIX - 4) + settings)

# An older block: 1,132 bytes of settings, a little-endian layer count at 20.
legacy = bytearray(PREFIX + 1132)
struct.pack_into(">HBBI", legacy, PREFIX, 1132, 0, 12, 0x71767871)
struct.pack_into("<H", legacy, PREFIX + 20, 1)
put("parameter_block", "legacy-one-layer.block", bytes(legacy))

thumbnail = picture_blob(16, 12, 3)
put("preset", "with-thumbnail.qvo", plist({"PresetVersion": 1.0, "TargetLayerPos": 0, "QuorvelSettings": blobs[0],
                                           "Thumbnail": thumbnail, "Category": "Mats", "Author": "A"}))
# The picture target takes the scaled size and its choices from three bytes in front.
put("picture_blobs", "rgb.blob", b"\x20\x18\x05" + thumbnail)
put("picture_blobs", "grey.blob", b"\x07\x30\x40" + picture_blob(5, 9, 1, 1))
put("picture_blobs", "cmyk.blob", b"\x01\x02\x0b" + picture_blob(3, 3, 4, 4))

categories = [{"name": "Classic", "displayName": "Classic Frames",
               "categories": [{"name": "Gold"}, {"separator": True}, {"name": "Wood", "categories": []}]},
              {"name": "Modern"}, {"displayName": "No name"}]
put("categories", "tree.xml", plist(categories))
put("property_list", "tree.xml", plist(categories))

record = bytearray(1028)
struct.pack_into(">HBBI", record, 0, 1028, 0, 0, 0x71767871)
put("preferences", "whole.prf", plist({"PreferenceSettings": bytes(record), "LibraryPath": "C:\\Frames\\Frames.qvdb"}))
put("preferences", "path-only.prf", plist({"LibraryPath": "\\\\server\\share\\Frames.qvdb"}))
put("preferences", "wrong-type.prf", plist({"PreferenceSettings": "text"}))


def dropfiles(names, wide):
    header = struct.pack("<IiiII", 20, 10, 20, 0, 1 if wide else 0)
    encoding = "utf-16-le" if wide else "latin-1"
    terminator = b"\0\0" if wide else b"\0"
    return header + b"".join(n.encode(encoding) + terminator for n in names) + terminator


put("dropfiles", "wide.bin", dropfiles(["C:\\photos\\a.jpg", "C:\\b.qvo"], True))
put("dropfiles", "narrow.bin", dropfiles(["C:\\frame.FRR"], False))
put("dropfiles", "empty.bin", dropfiles([], True))

put("host_descriptor", "address.fbst", bytes([1, 1]) + struct.pack("<q", 0x12345678))

# The frame target's first byte: bit 0 a container, bit 1 its thumbnail, bits 2-5 the layout.
frames = os.path.join(root, "samples", "frames")
for path in sorted(glob.glob(os.path.join(frames, "*"))):
    name = os.path.basename(path)
    data = open(path, "rb").read()
    container = name.upper().endswith(".AFX")
    for flags in ([1, 3, 1 | 4 | 16] if container else [0, 4, 8 | 16, 32]):
        put("frame_image", "%s.%02x" % (name, flags), bytes([flags]) + data)

# The three-file target: the colour image and the inner mask behind their 16-bit lengths, then the
# outer mask.
parts = [open(os.path.join(frames, "Carved." + ext), "rb").read() for ext in ("FRR", "FRI", "FRO")]
put("three_part_frame", "Carved", struct.pack(">HH", len(parts[0]), len(parts[1])) + b"".join(parts))
put("three_part_frame", "Carved-mask-swapped", struct.pack(">HH", len(parts[0]), len(parts[2])) + parts[0] + parts[2] +
    parts[1])

# The batch settings' stored form, as the batch dialog's Save... writes it: every kind of field.
resize = {"ResizeToFit": True, "Width": 1800.0, "Height": 1200.0, "SizeUnit": 1, "Percent": 100,
          "Resolution": 300.0, "ResolutionUnit": 0}
profile = {"ProfileConvert": True, "ProfileEmbed": False, "ProfileName": "sRGB IEC61966-2.1"}
put("batch_settings", "full.qvq", plist({
    "StackType": 4, "StackPresetName": "Wedding/Gold", "SourceType": 1, "SourceFolder": "C:\\Photos",
    "SourceIncludeSubfolders": True, "DestinationType": 0, "DestinationFolder": "C:\\Framed",
    "DestinationMatchSubfolders": False, "FileType": 1, "FileJpegQuality": 10, "FileTiffLZW": True,
    "FileFlattenLeyers": True, "FileResizeOptions": resize, "FileProfileOptions": profile,
    "JpegSaveAdditional": True, "JpegJpegQuality": 8, "JpegResizeOptions": resize, "JpegProfileOptions": profile,
    "WatermarkEnabled": True, "WatermarkFile": "C:\\mark.png", "WatermarkPostion": 4, "WatermarkJpegOnly": False,
    "FileNaming": [{"NamingType": 1, "NamingText": "Wedding_"}, {"NamingType": 3, "NamingText": "0001"}]}))
put("batch_settings", "empty.qvq", plist({}))

# A display profile of each description kind: 'desc' (version 2) and 'mluc' (version 4).
def icc(tag):
    header = bytearray(128)
    header[12:16] = b"mntr"
    header[16:20] = b"RGB "
    table = struct.pack(">I", 1) + b"desc" + struct.pack(">II", 128 + 4 + 12, len(tag))
    return bytes(header) + table + tag
text = b"Studio Display\0"
put("icc_profile", "v2", icc(b"desc" + bytes(4) + struct.pack(">I", len(text)) + text + bytes(79)))
name = "Écran large".encode("utf-16-be")
put("icc_profile", "v4", icc(b"mluc" + bytes(4) + struct.pack(">II", 1, 12) + b"frFR" +
                             struct.pack(">II", len(name), 28) + name))

if len(sys.argv) > 3:
    subprocess.run([sys.argv[3], out], check=True)

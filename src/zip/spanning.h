// Archives over several removable disks. Each disk holds one file of the
// archive's name, and the disks are told apart by their volume labels,
// QVBACK# 001, QVBACK# 002 and so on. The writer fills a disk until a write
// comes up short, asks for the next one and goes on there (ArchiveWriter's
// disk change); the reader asks for the disk that holds the bytes it wants
// (ZipArchive::askForDisk). A set is read, never modified.
//
// The first file of a set begins with the spanning signature; a spanned
// write that fitted on one disk begins with the single-disk marker instead,
// and is an ordinary archive to every reader. An executable self-extractor
// stub keeps the signature at offset 32 of its header, or, for the stubs
// that have no room there, at offset 87552.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qarvo {

enum class SpannedPart {
  kNone = 0,    // not part of a set (or not on a removable drive)
  kFirst = 1,   // the first disk of a set
  kLast = 2,    // a later disk, the one that holds the end record
};

// What the file at path is; only files on a removable drive are looked at.
SpannedPart detectSpannedArchive(const std::string& path);

// "QVBACK#.nnn", nnn the 1-based disk number in three digits.
std::string spanLabel(unsigned diskNumber);
// The 1-based disk number a label names: the digits from its ninth
// character on (0 when there are none).
unsigned diskNumberInLabel(std::string_view label);
// Both labels begin with the same seven characters, without regard to
// case: the disk in the drive is a disk of a spanned set too.
bool sameLabelFamily(std::string_view oldLabel, std::string_view newLabel);

}  // namespace qarvo

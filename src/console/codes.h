// The fixed numbers of a run, named: the commands, and the fatal errors,
// warnings and internal errors the run reports. Every number is seen from
// outside (stored in the configuration, shown in help and messages, or
// ended with as the exit code), so each keeps its number; the names say
// what it is. Errors are named after their messages; only those the program
// reports have a name, the message tables hold the rest.
#pragma once

namespace qarvo {

enum class Command : int {
  None = 0,             // no command named: the archive is listed
  Add = 1,
  Freshen = 3,
  Update = 4,
  Incremental = 5,      // add only files whose archive attribute is set
  Extract = 6,
  Delete = 7,
  View = 8,
  Test = 9,
  Help = 10,
  Print = 12,
  Console = 13,
  Header = 14,          // set the archive comment only
  SfxFromArchive = 15,  // put a self-extractor stub in front of an archive
  Comment = 16,         // edit member comments only
  Configuration = 17,
  Default = 18,
  IncrementalKeyword = 19,   // "-add=incremental" as stored; becomes Incremental
  Version = 20,
  Fix = 21,
  ListSfxTypes = 22,
};

// Fatal errors end the run with their number as the exit code.
enum class Fatal : int {
  QuietStop = 0,   // Esc at a prompt: no message, exit code 0
  AmbiguousOption = 2,
  AmbiguousSubOption = 3,
  UnknownOption = 4,
  UnknownSubOption = 5,
  NoZipSpecified = 6,
  CantCreate = 7,
  NothingToDo = 8,
  NoFilesFound = 9,
  NoFilesToDelete = 10,
  DiskFull = 11,
  CantFindZip = 12,
  CantOpenZip = 13,
  CantCreateZip = 14,
  RenamingTemporaryZip = 15,
  CantOpenForWrite = 16,
  EncryptingFileData = 17,
  CantOpenListFile = 18,
  AbortedExtract = 19,       // Esc at a disk prompt while reading a spanned set
  AbortedCompression = 20,   // Esc at the prompt for the next disk of a spanned write
  CantModifySpanned = 21,
  // Conversions of encoded and foreign files.
  UuSourceOpen = 25,
  UuNoBegin = 26,
  UuDestinationOpen = 27,
  DestinationWrite = 28,
  UuBadCount = 30,
  BinHexSourceOpen = 32,
  BinHexNoToken = 33,
  BinHexHeaderCrc = 34,
  BinHexDestinationOpen = 35,
  BinHexWrite = 36,
  BinHexDataCrc = 37,
  MimeMissingBoundary = 38,
  MimeBadMultipartSubtype = 40,
  MimeMessagePart = 41,
  MimeSourceOpen = 44,
  MimeDestinationOpen = 45,
  ResultListFull = 46,
  TarMode = 47,
  TarDate = 48,
  TarSize = 49,
  TarChecksumField = 50,
  TarChecksumMismatch = 52,
  GzipEncrypted = 53,
  GzipMultiPart = 54,
  GzipMethod = 55,
  GzipNotGzip = 56,
  GzipInvalid = 57,
  GzipSourceOpen = 58,
  TarRead = 59,
  TarDestinationCreate = 60,
  UnknownFormat = 61,
  EncodeFailed = 62,
  TarSourceOpen = 63,
  NoMemoryToCreateZip = 102,
  NoMemoryForCentralHeader = 103,
  NoMemoryForFileList = 104,
  NoMemoryToFix = 106,
  NoMemoryForSfx = 107,
  NoMemoryForAuthenticity = 108,
  UserBreak = 255,   // control-c
};

// Warnings let the run go on and make its exit code 1.
enum class Warning : int {
  CantCreate = 1,
  IllegalPath = 2,
  RequiresVersion = 3,
  FailsCrcCheck = 4,
  UnexpectedSize = 5,
  NoMemoryForHeaderComment = 6,
  ExistingFile = 7,   // the overwrite question; the one warning that never pauses
  CantOpenFile = 8,
  CantDeleteFile = 9,
  DeflateBadTable = 10,
  DeflateBadBlockType = 11,
  UnexpectedEnd = 12,
  SkippingEncrypted = 13,
  ImplodedBadTable = 14,
  ImplodedBadLiteralTable = 15,
  CantExtractReduced = 16,
  CantExtractTokenized = 17,
  UnknownMethod = 18,
  CantClearArchiveAttribute = 19,
  IncorrectPassword = 20,
  TemporaryInCurrentDirectory = 21,
  SealMissingOrDoubled = 22,   // sealed members without one seal block
  SealDoesNotHold = 23,        // the seal block does not open with the members' sum
  ShortNameExists = 24,      // the question about a clashing short name
  ExistingDirectory = 26,    // the overwrite question without rename
};

// Internal errors report a damaged archive; the exit code is the
// platform's for the number (on Linux the number itself).
enum class Internal : int {
  ReadError = 150,
  TooSmall = 151,
  NoCentralSignature = 152,
  PrematureEnd = 153,
  LocalHeaderCorrupt = 154,
  TooManyFiles = 155,
};

// What is done about a file that exists: the number is the stored
// -overwrite setting. Extraction and the converters both answer to it.
enum class OverwriteMode : int { Ask = 0, Never = 1, All = 2 };

}  // namespace qarvo

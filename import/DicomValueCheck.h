#pragma once

#include <cstdint>
#include <string>

// Whether one element of a DICOM file holds what GDCM's typed reads of it expect. GDCM
// reads the attributes it knows (image size, pixel format, positions, LUT descriptors and
// the like) through templates that assert, ending the program, when the element's value
// representation is not its dictionary's, when a binary value holds part of a number, or
// when it holds fewer numbers than the dictionary's fixed multiplicity. Elements of
// private groups and tags unknown to the dictionary are never read that way.
//
// `fileVr` is the two letters of an explicit-VR element, or null in the implicit syntax;
// `length` is the value length as the element gives it (0xffffffff: undefined). Returns
// what is wrong, as words to follow the file's quoted name, or an empty string.
std::string DicomValueProblem(std::uint16_t group, std::uint16_t element, const char* fileVr,
                              std::uint32_t length);

// Whether the dictionary gives the tag the SQ representation: how GDCM reads an element
// of the implicit syntax with a defined length.
bool IsDicomSequenceTag(std::uint16_t group, std::uint16_t element);

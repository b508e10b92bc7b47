#pragma once
// Reading a request's parameters field by field: the special fields that steer the upload, the file
// fields, the plain text fields, and the check of every field name.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "GS/ObjectState.hpp"
#include "GS/UniString.hpp"

// What reading the parameters collects. The lists keep the order in which the fields were read.
struct FormFieldSet {
    bool captureFlag = false;                 // "_capturedImageBase64" was present
    bool formDataFlag = false;                // "_sendAsFormData" was present (whatever its value)
    std::string imageData;                    // "_imageData", Base64 or a data URL
    std::string_view imageInPlace;            // or its text where it stands in the request's own text
    std::string imageMimeType = "image/jpeg"; // "_imageMimeType", normalised
    GS::UniString invalidFieldName;           // the first name that failed the check
    std::vector<std::pair<std::string, std::string>> fileFields; // ("_fileField_" suffix, Base64)
    std::vector<std::pair<std::string, std::string>> fileTypes;  // ("_fileType_" suffix, MIME type)
    std::vector<std::pair<std::string, std::string>> textFields; // every other field

    // The image's text, wherever it is kept.
    std::string_view Image() const {
        return imageInPlace.empty() ? std::string_view(imageData) : imageInPlace;
    }
};

// 1 to 64 bytes of ASCII letters, digits and "_".
bool IsValidFieldName(const std::string& name);

// The field's value as text: booleans as true/false, integers in decimal, doubles as "%f", strings as
// they are; anything else as the record's string read gives it (empty when it cannot).
GS::UniString FieldValueToText(const GS::ObjectState& parameters, const GS::UniString& name);

// A MIME type of the form type/subtype made of letters, digits and "+-._" is kept as it is;
// anything else becomes "image/jpeg".
std::string NormalizeMimeType(const std::string& text);

// Sorts one field of the parameters into the set. Given to the record's field enumeration.
void CollectFormField(FormFieldSet& set, const GS::ObjectState& parameters, const GS::UniString& name);

// Runs CollectFormField over every top-level field of the parameters, in the record's order.
void CollectFormFields(FormFieldSet& set, const GS::ObjectState& parameters);

// The same set read straight from the request's JSON text, when the scanner of JsonScan.hpp is sure
// of it and no name repeats: the image then stays where it is in `json` (imageInPlace), so `json`
// must outlive the set. False, with the set empty, when the host's reader has to decide.
bool ScanFormFields(std::string_view json, FormFieldSet& set);

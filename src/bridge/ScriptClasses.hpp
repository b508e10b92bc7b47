#pragma once
// The host's script classes under one set of names: API 26 keeps them in the dialog library
// (DG::JS...), later APIs in JS::.

#include "JS/Values.hpp"

#if MIVO_HOST_API_VERSION >= 27
using MivoJsBase = JS::Base;
using MivoJsValue = JS::Value;
using MivoJsArray = JS::Array;
using MivoJsObject = JS::Object;
using MivoJsFunction = JS::Function;
#else
using MivoJsBase = DG::JSBase;
using MivoJsValue = DG::JSValue;
using MivoJsArray = DG::JSArray;
using MivoJsObject = DG::JSObject;
using MivoJsFunction = DG::JSFunction;
#endif

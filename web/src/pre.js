// Prepended to emscripten's module code: the callback through which the
// WebAssembly reads a map that JavaScript holds (bindings.cpp), kept in a
// variable of the module's own scope, which a call reaches faster than a
// property of the Module object.
var vantrelLightPasses = null;
// Sets it, and returns the one it replaces.
Module['setLightPasses'] = (lightPasses) => {
  const before = vantrelLightPasses;
  vantrelLightPasses = lightPasses;
  return before;
};

// The environment as a DOS program sees it: values in code page 932.
#pragma once

namespace dos {

// The value of the environment variable name, converted to code page 932, or nullptr
// when it is not set. The text stays valid until the value of the same name is asked
// for again.
const char* getenv(const char* name);

}  // namespace dos

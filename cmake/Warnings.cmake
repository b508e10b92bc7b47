# Warnings are errors on our own code; third-party headers come in as system includes.
add_library(mivo_warnings INTERFACE)
target_compile_options(mivo_warnings INTERFACE -Wall -Wextra -Werror -Wno-missing-field-initializers)

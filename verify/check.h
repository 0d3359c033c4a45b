// quillmere --verify: the eight phases on this machine's unit, every primitive checked
// against the software model as it goes, then on the model, and the stored values and
// their texts compared; the report on standard output.
#pragma once

namespace quillmere::verify {

// Runs the check and writes its report; returns the exit status: 0 when the values are the
// model's or differ only within the unit's specified accuracy, 1 otherwise. Installs the
// program's floating-point settings itself; takes no screen and no terminal mode.
int run_verify();

}  // namespace quillmere::verify

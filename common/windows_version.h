#pragma once

// 1 when the system reports an NT-platform Windows with major version 6 or
// more (Vista and later), 0 otherwise, also when the version query fails.
int IsVistaOrLater();

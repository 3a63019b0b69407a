#include "installshield_removal.h"

// Placeholder until the older-generation removal lands.
void RemoveInstallShieldPackage(CString) {}

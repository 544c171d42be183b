#pragma once

// Opens the user's Documents folder in the file browser; does nothing when
// the system gives no such folder.
void ouvrirDossierDocuments();

#pragma once

class TKvEditorFactory;

// Registers the editor window of every event and action type that has one, by type ID.
void RegisterEditors(TKvEditorFactory& Factory);

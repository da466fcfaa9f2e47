// The module state the library creates when it is loaded.

// The shared container classes of the host declarations.

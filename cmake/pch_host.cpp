// Nothing of its own: the target only hosts the precompiled headers that
// the libraries and test programs reuse.

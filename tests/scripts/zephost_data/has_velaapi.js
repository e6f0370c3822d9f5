// Posts what the module gave the global: for the cases that load a module by --module.
post("VelaAPI is a " + typeof VelaAPI + "\n");

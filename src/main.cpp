// garland: drives a four-lamp light garland through a PC parallel port.
int main() { return 0; }

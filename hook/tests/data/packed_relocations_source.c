/* The input of packed_relocations.bin: pointers to local data (relative relocations in runs),
   pointers into extern arrays with shared and with varying addends, extern variables read
   through the GOT (global-data relocations) and extern function addresses. */
extern int ext_first[16];
extern int ext_second[16];
extern int ext_value_a, ext_value_b, ext_value_c;
extern void ext_function_a(void);
extern void ext_function_b(void);

static int local_data[64];

int* local_pointers[24] = {
    &local_data[0],  &local_data[1],  &local_data[2],  &local_data[3],  &local_data[4],
    &local_data[5],  &local_data[6],  &local_data[7],  &local_data[8],  &local_data[9],
    &local_data[10], &local_data[11], &local_data[12], &local_data[13], &local_data[14],
    &local_data[15], &local_data[20], &local_data[30], &local_data[40], &local_data[50],
    &local_data[60], &local_data[61], &local_data[62], &local_data[63],
};
int* local_gap_pointer = &local_data[33];
int* shared_addend[6] = {&ext_first[2], &ext_first[2], &ext_first[2],
                         &ext_first[2], &ext_first[2], &ext_first[2]};
int* varying_addend[5] = {&ext_second[1], &ext_second[3], &ext_second[2], &ext_second[9], &ext_second[0]};
int* before_start = &ext_second[0] - 2;
void (*functions[3])(void) = {ext_function_a, ext_function_b, ext_function_a};

int read_values(void) { return ext_value_a + ext_value_b + ext_value_c; }

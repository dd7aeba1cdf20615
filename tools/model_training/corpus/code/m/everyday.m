NSLog(@"%@", items);

NSLog(@"Count: %lu", (unsigned long)items.count);

NSArray *names = @[@"ada", @"grace"];

NSDictionary *ages = @{@"ada": @36};

#import "AppDelegate.h"

@implementation ViewController

- (void)viewDidLoad {
    [super viewDidLoad];

[self.tableView reloadData];

UILabel *label = [[UILabel alloc] init];

@property (nonatomic, strong) NSString *title;

- (NSInteger)count;

NSString *path = [[NSBundle mainBundle] pathForResource:@"data" ofType:@"json"];

for (NSString *name in names) {
    NSLog(@"%@", name);
}

if (error != nil) { return NO; }

dispatch_async(dispatch_get_main_queue(), ^{

[button addTarget:self action:@selector(tapped:) forControlEvents:UIControlEventTouchUpInside];

NSMutableArray *items = [NSMutableArray array];

@end

return YES;

NSString *text = [NSString stringWithFormat:@"%d items", count];

self.view.backgroundColor = [UIColor whiteColor];

@interface ViewController : UIViewController

#import "AppDelegate.h"
#import "ViewController.h"
#import <UIKit/UIKit.h>

@interface AppDelegate ()
@property (nonatomic, strong) NSMutableArray<NSString *> *events;
@end

@implementation AppDelegate

- (BOOL)application:(UIApplication *)application didFinishLaunchingWithOptions:(NSDictionary *)launchOptions {
    self.window = [[UIWindow alloc] initWithFrame:[[UIScreen mainScreen] bounds]];
    ViewController *controller = [[ViewController alloc] initWithNibName:nil bundle:nil];
    self.window.rootViewController = [[UINavigationController alloc] initWithRootViewController:controller];
    [self.window makeKeyAndVisible];
    self.events = [NSMutableArray array];
    [self.events addObject:@"launched"];
    return YES;
}

- (void)applicationDidEnterBackground:(UIApplication *)application {
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    [defaults setObject:self.events forKey:@"events"];
    [defaults synchronize];
    NSLog(@"Saved %lu events", (unsigned long)self.events.count);
}

- (NSString *)describeEvent:(NSInteger)index {
    if (index < 0 || index >= (NSInteger)self.events.count) {
        return nil;
    }
    return [NSString stringWithFormat:@"%ld: %@", (long)index, self.events[index]];
}

@end
